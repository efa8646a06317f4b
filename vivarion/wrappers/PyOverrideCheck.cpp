#include "PyOverrideCheck.h"

#include "PyDirectorCall.h"
#include "PyFlatMethod.h"
#include "PyRuntime.h"

namespace pydirector {

namespace {

// The method type of quarvel.py's classes, or null when it cannot be had.
PyTypeObject* FlatMethodType() {
  static bool looked_up = false;
  static PyTypeObject* type = nullptr;
  if (looked_up) return type;
  looked_up = true;
  if (PyObject* module = PyImport_ImportModule("_quarvel_methods")) {
    PyObject* t = PyObject_GetAttrString(module, "FlatMethod");
    if (t && PyType_Check(t)) type = reinterpret_cast<PyTypeObject*>(t);  // kept by the module
    Py_XDECREF(t);
    Py_DECREF(module);
  }
  PyErr_Clear();
  return type;
}

}  // namespace

bool OverrideCheck::IsLibraryMethod(PyObject* found) {
  PyTypeObject* flat_type = FlatMethodType();
  if (!found || !flat_type || !Py_IS_TYPE(found, flat_type)) return false;
  if (!m_Resolved) {
    m_Resolved = true;
    for (const char* const* f = m_Flats; *f; ++f) {
      if (PyCFunction fn = FlatFunctionNamed(*f)) m_Functions.push_back(reinterpret_cast<void (*)()>(fn));
    }
  }
  const auto call = reinterpret_cast<void (*)()>(reinterpret_cast<PyFlatMethod*>(found)->call);
  for (auto fn : m_Functions) {
    if (call == fn) return true;
  }
  return false;
}

bool OverrideCheck::InheritedByClass(PyTypeObject* type) {
  if (PyType_HasFeature(type, Py_TPFLAGS_VALID_VERSION_TAG)) {
    for (const Decision& d : m_Decisions) {
      if (d.type == type && d.tag == type->tp_version_tag) return d.inherited;
    }
  }
  // The lookup gives the class a version tag if it has none: any later
  // change of the class or of a base takes it away again.
  const bool inherited = IsLibraryMethod(_PyType_Lookup(type, m_Name));
  if (PyType_HasFeature(type, Py_TPFLAGS_VALID_VERSION_TAG)) {
    m_Decisions[m_Next] = Decision{type, type->tp_version_tag, inherited};
    m_Next = (m_Next + 1) % kClasses;
  }
  return inherited;
}

namespace {

// A proxy of this very bridge object, alone: the library's method, called
// on an object whose "this" it is, reaches this object.
bool IsOwnProxy(PyObject* value, const PyDirector& director) {
  if (!value || !pyproxy::IsProxy(value)) return false;
  const auto* p = reinterpret_cast<const pyproxy::PyProxyObject*>(value);
  return p->live_key && p->live_key == director.py_get_live_key() && !p->next;
}

}  // namespace

bool OverrideCheck::Inherited(const PyDirector& director) {
  PyObject* self = director.py_get_self();
  // Without its object, or with an error on its way, the call goes as ever.
  if (!self || PyErr_Occurred()) return false;
  if (!m_Name && !(m_Name = MethodName(m_Op))) return false;
  PyTypeObject* type = Py_TYPE(self);
  if (type->tp_getattro != PyObject_GenericGetAttr || !InheritedByClass(type)) return false;
  // The method of the class is found unless the instance has an attribute
  // of that name; most instances hold nothing but "this".
  PyObject** dictptr = _PyObject_GetDictPtr(self);
  PyObject* dict = dictptr ? *dictptr : nullptr;
  if (!dict) return false;
  if (PyObject* sole = pyproxy::SoleThis(dict)) return IsOwnProxy(sole, director);
  const bool inherited = IsOwnProxy(PyDict_GetItemWithError(dict, pyproxy::ThisName()), director) &&
                         !PyDict_GetItemWithError(dict, m_Name);
  if (PyErr_Occurred()) {
    PyErr_Clear();
    return false;
  }
  return inherited;
}

}  // namespace pydirector
