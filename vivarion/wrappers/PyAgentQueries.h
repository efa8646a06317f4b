#ifndef QUARVEL_PYAGENTQUERIES_H
#define QUARVEL_PYAGENTQUERIES_H

namespace pydirector {

// Tells the engine, at each vision update of a script's agent, whether its
// class leaves all of the agent's identity, position and rotation queries
// to the library, so that vision reads them directly; once per process.
void InstallNativeQueries();

}  // namespace pydirector

#endif
