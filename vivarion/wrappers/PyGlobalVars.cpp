#include "PyRuntime.h"

#include <cstring>
#include <string>

// cvar: read-only links to class constants. New links go to the head of the
// list, so the list (and str(cvar)) runs from the last added to the first.

namespace pyproxy {

namespace {

struct GlobalLink {
  std::string name;
  GlobalGetter get;
  GlobalLink* next;
};

struct GlobalVarsObject {
  PyObject_HEAD
  GlobalLink* links;
};

PyObject* Vars_repr(PyObject*) { return PyUnicode_FromString("<Global variables>"); }

PyObject* Vars_str(PyObject* self) {
  std::string text = "(";
  for (GlobalLink* l = reinterpret_cast<GlobalVarsObject*>(self)->links; l; l = l->next) {
    text += l->name;
    if (l->next) text += ", ";
  }
  text += ")";
  return PyUnicode_FromString(text.c_str());
}

GlobalLink* Find(PyObject* self, PyObject* name) {
  const char* n = PyUnicode_Check(name) ? PyUnicode_AsUTF8(name) : nullptr;
  if (!n) {
    PyErr_Clear();
    return nullptr;
  }
  for (GlobalLink* l = reinterpret_cast<GlobalVarsObject*>(self)->links; l; l = l->next) {
    if (l->name == n) return l;
  }
  return nullptr;
}

// Python's own protocol names (__dir__, __wrapped__, __class__, ...) are
// looked up as on any object, so that help() and dir() work.
bool IsDunder(PyObject* name) {
  const Py_ssize_t n = PyUnicode_Check(name) ? PyUnicode_GET_LENGTH(name) : 0;
  return n > 4 && PyUnicode_READ_CHAR(name, 0) == '_' && PyUnicode_READ_CHAR(name, 1) == '_' &&
         PyUnicode_READ_CHAR(name, n - 1) == '_' && PyUnicode_READ_CHAR(name, n - 2) == '_';
}

PyObject* Vars_getattro(PyObject* self, PyObject* name) {
  if (GlobalLink* l = Find(self, name)) return l->get();
  if (IsDunder(name)) return PyObject_GenericGetAttr(self, name);
  PyErr_SetString(PyExc_NameError, "Unknown C global variable");
  return nullptr;
}

// The variables' names, besides what any object lists.
PyObject* Vars_dir(PyObject* self, PyObject*) {
  PyObject* names = PyObject_Dir(reinterpret_cast<PyObject*>(Py_TYPE(self)));
  if (!names) return nullptr;
  for (GlobalLink* l = reinterpret_cast<GlobalVarsObject*>(self)->links; l; l = l->next) {
    PyObject* s = PyUnicode_FromString(l->name.c_str());
    if (!s || PyList_Append(names, s) < 0) {
      Py_XDECREF(s);
      Py_DECREF(names);
      return nullptr;
    }
    Py_DECREF(s);
  }
  if (PyList_Sort(names) < 0) {
    Py_DECREF(names);
    return nullptr;
  }
  return names;
}

PyMethodDef g_vars_methods[] = {
    {"__dir__", Vars_dir, METH_NOARGS, "The names of the variables and of the object's attributes."},
    {nullptr, nullptr, 0, nullptr},
};

// Setting and deleting alike: every link is a constant.
int Vars_setattro(PyObject* self, PyObject* name, PyObject*) {
  if (GlobalLink* l = Find(self, name)) {
    PyErr_Format(ErrorType(ConvertCode::kReadOnly), "Variable %s is read-only.", l->name.c_str());
    return -1;
  }
  PyErr_SetString(PyExc_NameError, "Unknown C global variable");
  return -1;
}

PyTypeObject MakeVarsType() {
  PyTypeObject t{};
  const PyVarObject head = {PyObject_HEAD_INIT(nullptr) 0};
  t.ob_base = head;
  t.tp_name = "pyproxyvarlink";
  t.tp_basicsize = sizeof(GlobalVarsObject);
  t.tp_repr = Vars_repr;
  t.tp_str = Vars_str;
  t.tp_getattro = Vars_getattro;
  t.tp_setattro = Vars_setattro;
  t.tp_methods = g_vars_methods;
  t.tp_flags = Py_TPFLAGS_DEFAULT;
  return t;
}

PyTypeObject g_vars_type = MakeVarsType();
GlobalVarsObject* g_vars = nullptr;

}  // namespace

// Made on first use and kept for the life of the process.
PyObject* GlobalVars() {
  if (!g_vars) {
    if (PyType_Ready(&g_vars_type) < 0) return nullptr;
    g_vars = PyObject_New(GlobalVarsObject, &g_vars_type);
    if (!g_vars) return nullptr;
    g_vars->links = nullptr;
  }
  return reinterpret_cast<PyObject*>(g_vars);
}

void AddGlobalLink(const char* name, GlobalGetter get) {
  auto* vars = reinterpret_cast<GlobalVarsObject*>(GlobalVars());
  if (!vars) return;
  vars->links = new GlobalLink{name, get, vars->links};
}

}  // namespace pyproxy
