#ifndef QUARVEL_PYRESULTS_H
#define QUARVEL_PYRESULTS_H

// The results of the module functions: what a native result becomes in
// Python, and who owns it.

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <type_traits>
#include <utility>

#include "PyDirector.h"
#include "PyDirectorOf.h"
#include "PyProxyObject.h"
#include "PyTypeRegistry.h"
#include "ownership/PyOwnership.h"

namespace pyproxy {

// A pointer result: None, a bridge object's own Python object (unless
// `director_self` is false), else a proxy of the declared type that Python
// does not own, valid while the object under `key` lives (none: always).
template <class T>
PyObject* ResultPtr(T* p, TypeInfo* ty, bool director_self, void* key) {
  if (!p) Py_RETURN_NONE;
  if (director_self) {
    if (PyDirector* d = DirectorOf(p)) {
      if (PyObject* self = d->py_get_self()) {
        Py_INCREF(self);
        return self;
      }
    }
  }
  return NewPointerObj(const_cast<void*>(static_cast<const void*>(p)), ty, 0, key);
}

// A proxy that owns a copy the module made, freed with `free_copy` (given
// `copy`) when the proxy is collected while it owns it.
PyObject* NewCopyObj(void* ptr, TypeInfo* ty, void* copy, void (*free_copy)(void*));

// A result the call has just made (no proxy ever showed it): the script's,
// so its proxy owns it until a call hands it over. `made` is read before
// the result's proxy is made.
inline bool IsMade(void* key) { return key && LiveSerial(key) == 0; }
inline void OwnMade(PyObject* result, bool made) {
  if (made) AcquirePtr(result, 1);
}

// The result keeps `arg` alive as long as its proxy lives (a cast of `arg`,
// or a part or view of the called object), so that an owning argument
// dropped meanwhile frees nothing. A proxy keeps the first it was given.
void KeepArgumentAlive(PyObject* result, PyObject* arg);
// A bridge object's own Python object is the script's and keeps nothing: its
// native holder may hold it, and through the owner it would hold itself.
template <class T>
void KeepArgumentAlive(PyObject* result, T* r, PyObject* arg) {
  if (PyDirector* d = DirectorOf(r)) {
    if (d->py_get_self() == result) return;
  }
  KeepArgumentAlive(result, arg);
}

template <class T>
void FreeArray(void* p) {
  LiveForget(p);
  delete[] static_cast<T*>(p);
}

// A new array (new[]) the call made: its proxy owns it and frees it.
template <class T>
PyObject* ResultArray(T* p, TypeInfo* ty) {
  if (!p) Py_RETURN_NONE;
  return NewCopyObj(p, ty, p, FreeArray<T>);
}

template <class V>
void FreeCopy(void* p) {
  LiveForget(p);
  delete static_cast<V*>(p);
}

// An object returned by value: a heap copy that its proxy owns and frees.
template <class T>
PyObject* ResultCopy(T&& value, TypeInfo* ty) {
  using V = std::decay_t<T>;
  V* p = new V(std::forward<T>(value));
  return NewCopyObj(p, ty, p, FreeCopy<V>);
}

// The result of new_: a bare proxy that owns the object.
template <class T>
PyObject* ResultNew(T* p, TypeInfo* ty) {
  return NewPointerObj(p, ty, POINTER_OWN | POINTER_BARE, LiveKey(p));
}

// Marks a script's base call: the object is a bridge object serving the very
// Python object passed as first argument.
template <class T>
void MarkBaseCall(T* p, PyObject* first) {
  if (PyDirector* d = DirectorOf(p)) {
    if (d->py_get_self() == first) PyDirector::py_set_up();
  }
}

// Hand-back: the record that `from`'s bridge part keeps under the result
// gives its own flag to the result's proxy; a bridge result then no longer
// holds its Python object, which owns it again.
template <class T, class R>
void HandBack(T* from, R* r, PyObject* result) {
  if (!from || !r || !result) return;
  if (PyDirector* d = DirectorOf(from)) {
    const int own = d->py_release_ownership(static_cast<void*>(r));
    if (!own) return;
    AcquirePtr(result, own);
    if (PyDirector* back = DirectorOf(r)) back->py_reclaim();
  }
}

// delete_<Class>: through the virtual destructor. A class without one (the
// agent interface) is a bridge class, whose own DeleteObject in
// quarvel_bridges.h deletes only its whole bridge object.
template <class T>
bool DeleteObject(T* p) {
  static_assert(std::has_virtual_destructor_v<T> || !std::is_polymorphic_v<T>,
                "a polymorphic class without virtual destructor needs its bridge's DeleteObject");
  delete p;
  return true;
}

}  // namespace pyproxy

#endif
