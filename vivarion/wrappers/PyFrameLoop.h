#ifndef QUARVEL_PYFRAMELOOP_H
#define QUARVEL_PYFRAMELOOP_H

namespace pyframe {

// CWorld::Run for Python: every pass checks for pending signals, so Ctrl-C
// stops the loop as CWorld::Stop would; the world is torn down as the loop
// does, and the KeyboardInterrupt (or a signal handler's own error) leaves
// by pyproxy::PythonErrorSet. A Ctrl-C that lands in a Python hook instead
// tears the world down too.
void Run();

}  // namespace pyframe

#endif
