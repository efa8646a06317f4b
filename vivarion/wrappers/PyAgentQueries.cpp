#include "PyAgentQueries.h"

#include "quarvel_bridges.h"

namespace pydirector {

namespace {

// All or nothing: while no query is the script's, vision calls none of them
// and no Python code runs in the walk; otherwise every query is asked, and
// each one's bridge decides at that very call, even if a script's query
// changes a class in the middle of the walk.
unsigned int NativeQueriesOf(const quarvel::QVAgent& agent, unsigned int n_set) {
  const PyDirector* d = pyproxy::DirectorOf(&agent);
  if (!d || !Py_IsInitialized()) return n_set;
  using B = PyDirector_QVAgent;
  const bool all = B::py_check_GetID.Inherited(*d) && B::py_check_GetX.Inherited(*d) &&
                   B::py_check_GetY.Inherited(*d) && B::py_check_GetZ.Inherited(*d) &&
                   B::py_check_GetXrot.Inherited(*d) && B::py_check_GetYrot.Inherited(*d) &&
                   B::py_check_GetZrot.Inherited(*d);
  return all ? quarvel::QVAgent::kAllNativeQueries : 0u;
}

}  // namespace

void InstallNativeQueries() { quarvel::QVAgent::SetNativeQueriesHook(NativeQueriesOf); }

}  // namespace pydirector
