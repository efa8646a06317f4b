// The module _quarvel_methods: the method type of quarvel.py's classes.
//
// A FlatMethod presents one flat function of _quarvel as a method. Called
// with the object first, it hands its arguments straight to the flat
// function, with no Python frame in between; its name, documentation and
// signature are those of the plain Python function it wraps (__wrapped__),
// which makes the same call in Python. _quarvel itself holds only its
// function table, cvar and MAX_CONTACTS, so the type lives here.

#include "PyFlatMethod.h"

#include <cstddef>

namespace {

using FlatMethod = PyFlatMethod;

FlatMethod* AsMethod(PyObject* self) { return reinterpret_cast<FlatMethod*>(self); }

// The arguments as they came, as the flat function takes them; keywords
// are refused as the flat function would refuse them.
PyObject* Method_vectorcall(PyObject* self, PyObject* const* args, std::size_t nargsf, PyObject* kwnames) {
  FlatMethod* m = AsMethod(self);
  if (kwnames && PyTuple_GET_SIZE(kwnames) > 0) {
    PyObject* name = PyObject_GetAttrString(m->plain, "__qualname__");
    if (name) {
      PyErr_Format(PyExc_TypeError, "%U() takes no keyword arguments", name);
      Py_DECREF(name);
    }
    return nullptr;
  }
  PyObject* result = nullptr;
  if (Py_EnterRecursiveCall(" while calling a quarvel method") == 0) {
    result = m->call(m->flat_self, args, PyVectorcall_NARGS(nargsf));
    Py_LeaveRecursiveCall();
  }
  return result;
}

// On an object a bound method, on the class the method itself.
PyObject* Method_get(PyObject* self, PyObject* obj, PyObject*) {
  if (!obj || obj == Py_None) return Py_NewRef(self);
  return PyMethod_New(self, obj);
}

int Method_traverse(PyObject* self, visitproc visit, void* arg) {
  Py_VISIT(AsMethod(self)->plain);
  Py_VISIT(AsMethod(self)->flat);
  return 0;
}

int Method_clear(PyObject* self) {
  Py_CLEAR(AsMethod(self)->plain);
  Py_CLEAR(AsMethod(self)->flat);
  return 0;
}

void Method_dealloc(PyObject* self) {
  PyObject_GC_UnTrack(self);
  Method_clear(self);
  PyObject_GC_Del(self);
}

PyObject* Method_repr(PyObject* self) {
  return PyUnicode_FromFormat("<flat method %R>", AsMethod(self)->plain);
}

PyObject* Plain(PyObject* self, void* attr) {
  return PyObject_GetAttrString(AsMethod(self)->plain, static_cast<const char*>(attr));
}

PyObject* Wrapped(PyObject* self, void*) { return Py_NewRef(AsMethod(self)->plain); }

PyGetSetDef g_method_getset[] = {
    {"__wrapped__", Wrapped, nullptr, nullptr, nullptr},
    {"__doc__", Plain, nullptr, nullptr, const_cast<char*>("__doc__")},
    {"__name__", Plain, nullptr, nullptr, const_cast<char*>("__name__")},
    {"__qualname__", Plain, nullptr, nullptr, const_cast<char*>("__qualname__")},
    {"__module__", Plain, nullptr, nullptr, const_cast<char*>("__module__")},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyTypeObject MakeMethodType() {
  PyTypeObject t{};
  const PyVarObject head = {PyObject_HEAD_INIT(nullptr) 0};
  t.ob_base = head;
  t.tp_name = "_quarvel_methods.FlatMethod";
  t.tp_basicsize = sizeof(FlatMethod);
  t.tp_dealloc = Method_dealloc;
  t.tp_vectorcall_offset = offsetof(FlatMethod, vectorcall);
  t.tp_repr = Method_repr;
  t.tp_call = PyVectorcall_Call;
  // A method descriptor: obj.Name(...) calls it with obj first, no bound
  // method made.
  t.tp_flags = Py_TPFLAGS_DEFAULT | Py_TPFLAGS_HAVE_GC | Py_TPFLAGS_HAVE_VECTORCALL | Py_TPFLAGS_METHOD_DESCRIPTOR;
  t.tp_traverse = Method_traverse;
  t.tp_clear = Method_clear;
  t.tp_getset = g_method_getset;
  t.tp_descr_get = Method_get;
  return t;
}

PyTypeObject g_method_type = MakeMethodType();

// method(plain, flat): the method that calls `flat` and shows `plain`.
PyObject* NewMethod(PyObject*, PyObject* args) {
  PyObject *plain, *flat;
  if (!PyArg_ParseTuple(args, "OO:method", &plain, &flat)) return nullptr;
  if (!PyFunction_Check(plain) || !PyCFunction_Check(flat) || PyCFunction_GET_FLAGS(flat) != METH_FASTCALL) {
    PyErr_SetString(PyExc_TypeError, "method(plain, flat): a Python function and a METH_FASTCALL built-in");
    return nullptr;
  }
  FlatMethod* m = PyObject_GC_New(FlatMethod, &g_method_type);
  if (!m) return nullptr;
  m->plain = Py_NewRef(plain);
  m->flat = Py_NewRef(flat);
  m->call = reinterpret_cast<_PyCFunctionFast>(reinterpret_cast<void (*)()>(PyCFunction_GET_FUNCTION(flat)));
  m->flat_self = PyCFunction_GET_SELF(flat);
  m->vectorcall = Method_vectorcall;
  PyObject_GC_Track(m);
  return reinterpret_cast<PyObject*>(m);
}

PyMethodDef g_functions[] = {
    {"method", NewMethod, METH_VARARGS, "method(plain, flat): the method that calls flat and shows plain."},
    {nullptr, nullptr, 0, nullptr},
};

PyModuleDef g_module = {PyModuleDef_HEAD_INIT, "_quarvel_methods", "The method type of quarvel's classes.",
                        -1, g_functions, nullptr, nullptr, nullptr, nullptr};

}  // namespace

PyMODINIT_FUNC PyInit__quarvel_methods() {
  if (PyType_Ready(&g_method_type) < 0) return nullptr;
  PyObject* m = PyModule_Create(&g_module);
  if (!m) return nullptr;
  if (PyModule_AddObjectRef(m, "FlatMethod", reinterpret_cast<PyObject*>(&g_method_type)) < 0) {
    Py_DECREF(m);
    return nullptr;
  }
  return m;
}
