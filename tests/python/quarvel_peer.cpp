// A second, test-only module built on the same runtime: it joins the shared
// registry ring and wraps "_p_CSimObject" too, so the tests can see that a
// proxy made by one module is accepted by the other, and it shows the ring's
// entries and lookups as they really are. It also reaches the bridge's call
// protocol directly.

#include <typeinfo>

#include "PyDirectorCall.h"

namespace {

pyproxy::TypeInfo g_simobject = {"_p_CSimObject", "CSimObject *", nullptr, nullptr, 0};
pyproxy::TypeInfo g_peer = {"_p_PeerThing", "PeerThing *", nullptr, nullptr, 0};
pyproxy::CastInfo g_simobject_casts[] = {{&g_simobject, nullptr, nullptr, nullptr}, {nullptr, nullptr, nullptr, nullptr}};
pyproxy::CastInfo g_peer_casts[] = {{&g_peer, nullptr, nullptr, nullptr}, {nullptr, nullptr, nullptr, nullptr}};
pyproxy::TypeInfo* g_initial[] = {&g_simobject, &g_peer};
pyproxy::TypeInfo* g_types[] = {&g_simobject, &g_peer};
pyproxy::CastInfo* g_casts[] = {g_simobject_casts, g_peer_casts};
pyproxy::ModuleInfo g_info = {g_types, 2, nullptr, g_initial, g_casts, nullptr};

int g_peer_object = 0;

// peer_address(obj): the CSimObject pointer the argument carries, as an int.
PyObject* peer_address(PyObject*, PyObject* args) {
  PyObject* o1;
  if (!PyArg_ParseTuple(args, "O:peer_address", &o1)) return nullptr;
  void* p = nullptr;
  if (!pyproxy::ArgPointer(o1, &p, g_types[0], "peer_address", 1, "CSimObject *", false)) return nullptr;
  return PyLong_FromVoidPtr(p);
}

// peer_make(): a CSimObject-typed proxy of a dummy address, not owned.
PyObject* peer_make(PyObject*, PyObject* args) {
  if (!PyArg_ParseTuple(args, ":peer_make")) return nullptr;
  return pyproxy::NewPointerObj(&g_peer_object, g_types[0], 0);
}

PyObject* peer_entry_shared(PyObject*, PyObject* args) {
  const char* name;
  if (!PyArg_ParseTuple(args, "s:peer_entry_shared", &name)) return nullptr;
  // The entry used under that name is another module's when it is not ours.
  return PyBool_FromLong(pyproxy::TypeQuery(name) != &g_simobject);
}

// peer_ring(): the mangled names of each registry of the ring, in the
// order of its entries, starting with this module's own.
PyObject* peer_ring(PyObject*, PyObject* args) {
  if (!PyArg_ParseTuple(args, ":peer_ring")) return nullptr;
  PyObject* ring = PyList_New(0);
  if (!ring) return nullptr;
  const pyproxy::ModuleInfo* m = &g_info;
  do {
    PyObject* names = PyList_New(static_cast<Py_ssize_t>(m->size));
    if (!names) {
      Py_DECREF(ring);
      return nullptr;
    }
    bool made = true;
    for (std::size_t i = 0; i < m->size && made; ++i) {
      PyObject* name = PyUnicode_FromString(m->types[i]->name);
      made = name != nullptr;
      PyList_SET_ITEM(names, static_cast<Py_ssize_t>(i), name);
    }
    const int rc = made ? PyList_Append(ring, names) : -1;
    Py_DECREF(names);
    if (rc < 0) {
      Py_DECREF(ring);
      return nullptr;
    }
    m = m->next;
  } while (m != &g_info);
  return ring;
}

// peer_lookup(name): the mangled name of the entry that this module's
// lookup finds for `name` anywhere in the ring, or None.
PyObject* peer_lookup(PyObject*, PyObject* args) {
  const char* name;
  if (!PyArg_ParseTuple(args, "s:peer_lookup", &name)) return nullptr;
  const pyproxy::TypeInfo* ty = pyproxy::TypeQuery(name);
  if (!ty) Py_RETURN_NONE;
  return PyUnicode_FromString(ty->name);
}

// Conversions of the runtime given directly, for the types no engine
// function of the module declares.
PyObject* peer_uint(PyObject*, PyObject* args) {
  PyObject* o1;
  if (!PyArg_ParseTuple(args, "O:peer_uint", &o1)) return nullptr;
  unsigned int v;
  if (!pyproxy::ArgUInt(o1, &v, "peer_uint", 1, "unsigned int")) return nullptr;
  return pyproxy::FromUInt(v);
}

// peer_call(obj, name, *values): a redirected call of obj.name with the
// values as arguments, through the bridge's own call protocol.
PyObject* peer_call(PyObject*, PyObject* args) {
  const Py_ssize_t n = PyTuple_GET_SIZE(args);
  const char* name = n >= 2 && PyUnicode_Check(PyTuple_GET_ITEM(args, 1))
                         ? PyUnicode_AsUTF8(PyTuple_GET_ITEM(args, 1)) : nullptr;
  if (!name) {
    PyErr_SetString(PyExc_TypeError, "peer_call(obj, name, *values)");
    return nullptr;
  }
  try {
    PyDirector director(PyTuple_GET_ITEM(args, 0));
    pydirector::Call call(director, "Peer", name);
    for (Py_ssize_t i = 2; i < n; ++i) call.Arg(Py_NewRef(PyTuple_GET_ITEM(args, i)));
    return Py_NewRef(call.Invoke());
  } catch (...) {
    return pyproxy::HandleException();
  }
}

// Any object of the library read through its virtual table, whatever its
// static type: every wrapped class a proxy can name starts with one.
struct Polymorphic {
  virtual ~Polymorphic() = default;
};

// peer_dynamic_type(obj): the mangled name of the most derived class of the
// object that the argument's proxy points at.
PyObject* peer_dynamic_type(PyObject*, PyObject* args) {
  PyObject* o1;
  if (!PyArg_ParseTuple(args, "O:peer_dynamic_type", &o1)) return nullptr;
  const pyproxy::PyProxyObject* p = pyproxy::FindProxy(o1);
  if (!p || !p->ptr) {
    PyErr_SetString(PyExc_TypeError, "peer_dynamic_type: no object");
    return nullptr;
  }
  return PyUnicode_FromString(typeid(*static_cast<Polymorphic*>(p->ptr)).name());
}

PyMethodDef g_methods[] = {
    {"peer_dynamic_type", peer_dynamic_type, METH_VARARGS, nullptr},
    {"peer_address", peer_address, METH_VARARGS, nullptr},
    {"peer_make", peer_make, METH_VARARGS, nullptr},
    {"peer_entry_shared", peer_entry_shared, METH_VARARGS, nullptr},
    {"peer_ring", peer_ring, METH_VARARGS, nullptr},
    {"peer_lookup", peer_lookup, METH_VARARGS, nullptr},
    {"peer_uint", peer_uint, METH_VARARGS, nullptr},
    {"peer_call", peer_call, METH_VARARGS, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

PyModuleDef g_def = {PyModuleDef_HEAD_INIT, "_quarvel_peer", nullptr, -1, g_methods,
                     nullptr, nullptr, nullptr, nullptr};

}  // namespace

PyMODINIT_FUNC PyInit__quarvel_peer() {
  PyObject* m = PyModule_Create(&g_def);
  if (!m || !pyproxy::ProxyType()) return nullptr;
  pyproxy::InitTypeRegistry(&g_info);
  return m;
}
