#ifndef QUARVEL_PYRUNTIME_H
#define QUARVEL_PYRUNTIME_H

// The hand-written runtime under the generated module functions and the
// bridge classes, one header a concept: wrapped-type registry, proxies and
// the arguments kept for the next call, value conversion and error texts,
// result wrapping, the read-only globals. Ownership across the boundary
// (records of live objects, holders, deferred releases) is the module of
// ownership/PyOwnership.h.

#include "PyArgumentCache.h"
#include "PyConvert.h"
#include "PyDirectorOf.h"
#include "PyGlobalVars.h"
#include "PyIterator.h"
#include "PyProxyObject.h"
#include "PyResultLists.h"
#include "PyResults.h"
#include "PyTypeRegistry.h"
#include "PyDirector.h"
#include "ownership/PyOwnership.h"

namespace pyproxy {

template <class T>
void TakeOver(PyObject* arg, T* p, void* holder, bool deletable = false) {
  if (p) TakeOverKey(arg, LiveKey(p), holder, DirectorOf(p), deletable);
}

}  // namespace pyproxy

#endif
