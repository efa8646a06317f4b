#ifndef QUARVEL_PYRESULTLISTS_H
#define QUARVEL_PYRESULTLISTS_H

// Lists returned by value: a copy that its proxy owns, which forgets the
// entries destroyed since.

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <cstdint>
#include <list>
#include <vector>

#include "PyTypeRegistry.h"

namespace quarvel {
class QVAction;
class INLComponent;
}

namespace pyproxy {

// A list of actions returned by value. Its proxy frees the list and, where
// `owns_actions` (a brain's fresh proposals), the actions in it that nobody
// else owns. Each action's serial is kept, so that one destroyed since is
// neither handed on nor destroyed again.
struct ActionListCopy {
  std::list<quarvel::QVAction*> list;
  std::vector<std::uint64_t> serials;  // 0: never seen alive
  bool owns_actions = false;
};
PyObject* ResultActionList(std::list<quarvel::QVAction*> value, TypeInfo* ty, bool owns_actions);
// The copy that a list proxy carried by `obj` holds, or null.
ActionListCopy* FindActionListCopy(PyObject* obj, TypeInfo* ty);
// The entries of the copy that are still the objects they were.
std::list<quarvel::QVAction*> LiveActions(const ActionListCopy& copy);

// A list of prototype components returned by value: each entry is dropped
// from the copy when its component goes, so that a grid lent the copy
// never generates from a destroyed prototype.
PyObject* ResultComponentList(std::list<quarvel::INLComponent*> value, TypeInfo* ty);

}  // namespace pyproxy

#endif
