#ifndef QUARVEL_PYPROXYOBJECT_H
#define QUARVEL_PYPROXYOBJECT_H

// The proxy: the Python object that shows a native object under a registered
// type, and the conversion of an argument to the native object it shows.

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <cstdint>

#include "PyConvert.h"
#include "PyTypeRegistry.h"

namespace pyproxy {

struct PyProxyObject {
  PyObject_HEAD
  void* ptr;
  TypeInfo* ty;
  int own;
  PyObject* next;             // further proxies of the same object
  void* live_key;             // the key of ownership/PyOwnership.h's live records
  std::uint64_t live_serial;  // 0: not recorded
  // The records are those of the module that made the proxy.
  std::uint64_t (*live_serial_of)(void* key);
  // A copy the module made (a result by value) and how to free it, or null.
  void* copy;
  void (*free_copy)(void* copy);
  // Counted: the object whose native object this proxy shows under another
  // type (a cast's argument), kept alive as long as the proxy; or null.
  PyObject* kept_alive;
};

enum PointerFlags { POINTER_OWN = 1, POINTER_BARE = 2 };

PyTypeObject* ProxyType();
bool IsProxy(PyObject* obj);
// The interned name of the instance attribute that carries a proxy.
inline PyObject* ThisName() {
  static PyObject* name = nullptr;
  if (!name) name = PyUnicode_InternFromString("this");
  return name;
}
// The value of "this" when `dict` is a plain dictionary holding that entry
// alone (most instances of the module's classes), borrowed; else null.
inline PyObject* SoleThis(PyObject* dict) {
  if (!PyDict_CheckExact(dict) || PyDict_GET_SIZE(dict) != 1) return nullptr;
  Py_ssize_t pos = 0;
  PyObject *name, *value;
  return PyDict_Next(dict, &pos, &name, &value) && name == ThisName() ? value : nullptr;
}
// The proxy an argument carries (itself or its "this"), borrowed, or null.
PyProxyObject* FindProxy(PyObject* obj);
// The proxy the argument carries for the object recorded under `key`.
PyProxyObject* FindProxyOf(PyObject* obj, void* key);

// A new proxy (bare, or an instance of the class bound to the type);
// None for a null pointer. `live_key` identifies the complete object whose
// end ends the proxy's validity (for a view, the object it is part of).
PyObject* NewPointerObj(void* ptr, TypeInfo* ty, int flags, void* live_key = nullptr);

enum { CONVERT_DISOWN = 1 };
ConvertCode ConvertPtrAndOwn(PyObject* obj, void** ptr, TypeInfo* ty, int flags, int* own = nullptr);
int AcquirePtr(PyObject* obj, int own);

}  // namespace pyproxy

#endif
