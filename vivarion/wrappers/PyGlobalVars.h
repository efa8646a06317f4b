#ifndef QUARVEL_PYGLOBALVARS_H
#define QUARVEL_PYGLOBALVARS_H

// The read-only globals of the module (cvar).

#define PY_SSIZE_T_CLEAN
#include <Python.h>

namespace pyproxy {

typedef PyObject* (*GlobalGetter)();
PyObject* GlobalVars();
void AddGlobalLink(const char* name, GlobalGetter get);

}  // namespace pyproxy

#endif
