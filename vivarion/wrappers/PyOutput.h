#ifndef QUARVEL_PYOUTPUT_H
#define QUARVEL_PYOUTPUT_H

// Sends the library's standard-output lines to Python's sys.stdout, so they
// keep their order with a script's print and can be captured.
void RouteLibraryOutputToPython();

#endif
