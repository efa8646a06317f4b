#ifndef QUARVEL_PYARGUMENTCACHE_H
#define QUARVEL_PYARGUMENTCACHE_H

// The arguments a redirected operation passes to Python, kept for the next
// call with the same object while only the call held them.

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <cstdint>

#include "PyTypeRegistry.h"

namespace pyproxy {

// An argument of a redirected operation: as NewPointerObj makes it without
// ownership, or the one an earlier call with the same object left untouched.
PyObject* NewArgumentObj(void* ptr, TypeInfo* ty, void* live_key);
// Taken before the arguments are made and given back with them.
std::uint64_t ArgumentEpoch();
// The call's end: an argument only the call held, as it was made, is kept
// for the next call when the call gave a result; any other is released.
void ReleaseArgument(PyObject* obj, std::uint64_t epoch, bool called);
// The record under `key` goes: the argument kept for it, to be released.
PyObject* ForgetArgument(void* key);
// A class is bound or the bindings end: every argument kept goes.
void ForgetArguments();

}  // namespace pyproxy

#endif
