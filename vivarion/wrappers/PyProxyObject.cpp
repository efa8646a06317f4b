#include "PyRuntime.h"

#include <cstring>

#include "quarvel/qvoutput.h"

namespace pyproxy {

namespace {

// A proxy with serial 0 was never recorded and so never counts as stale. Otherwise the address
// alone proves nothing: a proxy made with serial 7 is stale when its key now reads 0 (object gone)
// or 9 (a new object at the same address).
bool IsStale(const PyProxyObject* p) {
  return p->live_serial && p->live_serial_of(p->live_key) != p->live_serial;
}

}  // namespace

// ---- the proxy type ----------------------------------------------------------

namespace {

PyObject* NewBareProxy(void* ptr, TypeInfo* ty, int own, void* live_key, std::uint64_t serial);

void Proxy_dealloc(PyObject* self) {
  auto* p = reinterpret_cast<PyProxyObject*>(self);
  PyObject_GC_UnTrack(self);
  // A native owner that holds the object keeps it, whatever the flag says.
  if (p->own && p->ptr && !IsStale(p) && !(p->live_serial_of == LiveSerial && IsHeld(p->live_key))) {
    PyObject *type, *value, *tb;
    PyErr_Fetch(&type, &value, &tb);
    auto* b = static_cast<ClassBinding*>(p->ty->clientdata);
    if (b && b->destroy) {
      PyObject* tmp = NewBareProxy(p->ptr, p->ty, 0, p->live_key, p->live_serial);
      PyObject* res = tmp ? PyObject_CallOneArg(b->destroy, tmp) : nullptr;
      if (!res) PyErr_WriteUnraisable(b->destroy);
      Py_XDECREF(res);
      Py_XDECREF(tmp);
    } else if (p->free_copy && !b) {
      p->free_copy(p->copy);  // a copy of a type no class describes
    } else if (!IsReleasedBinding(p->ty->clientdata)) {
      quarvel::QVPrintf("pyproxy detected a memory leak of type '%s', no destructor found.\n",
                        TypeShownName(p->ty));
    }
    PyErr_Restore(type, value, tb);
  }
  Py_CLEAR(p->next);
  Py_CLEAR(p->kept_alive);
  Py_TYPE(self)->tp_free(self);
}

// What the proxy references, for the collector: a script may hold a part in
// the very object the part keeps alive.
int Proxy_traverse(PyObject* self, visitproc visit, void* arg) {
  auto* p = reinterpret_cast<PyProxyObject*>(self);
  Py_VISIT(p->next);
  Py_VISIT(p->kept_alive);
  return 0;
}

int Proxy_clear(PyObject* self) {
  auto* p = reinterpret_cast<PyProxyObject*>(self);
  Py_CLEAR(p->next);
  Py_CLEAR(p->kept_alive);
  return 0;
}

PyObject* Proxy_repr(PyObject* self) {
  auto* p = reinterpret_cast<PyProxyObject*>(self);
  return PyUnicode_FromFormat("<PyProxyObject of type '%s' at %p>", TypeShownName(p->ty), p->ptr);
}

PyObject* Proxy_disown(PyObject* self, PyObject*) {
  reinterpret_cast<PyProxyObject*>(self)->own = 0;
  Py_RETURN_NONE;
}

PyObject* Proxy_acquire(PyObject* self, PyObject*) {
  reinterpret_cast<PyProxyObject*>(self)->own = 1;
  Py_RETURN_NONE;
}

// Returns the flag as it was before the call. If the truth test of the new value fails, the flag
// stays unchanged.
PyObject* Proxy_own(PyObject* self, PyObject* args) {
  PyObject* value = nullptr;
  if (!PyArg_UnpackTuple(args, "own", 0, 1, &value)) return nullptr;
  auto* p = reinterpret_cast<PyProxyObject*>(self);
  PyObject* before = PyBool_FromLong(p->own);
  if (value) {
    const int truth = PyObject_IsTrue(value);
    if (truth < 0) {
      Py_DECREF(before);
      return nullptr;
    }
    p->own = truth;
  }
  return before;
}

// Equality is by address alone, whatever the types or serials; orderings are left to Python to
// refuse.
PyObject* Proxy_richcompare(PyObject* a, PyObject* b, int op) {
  if (!IsProxy(b) || (op != Py_EQ && op != Py_NE)) Py_RETURN_NOTIMPLEMENTED;
  const bool same = reinterpret_cast<PyProxyObject*>(a)->ptr == reinterpret_cast<PyProxyObject*>(b)->ptr;
  return PyBool_FromLong(op == Py_EQ ? same : !same);
}

// Hashes the same pointer that equality compares, so equal proxies get equal hashes.
Py_hash_t Proxy_hash(PyObject* self) { return _Py_HashPointer(reinterpret_cast<PyProxyObject*>(self)->ptr); }

PyMethodDef g_proxy_methods[] = {
    {"disown", Proxy_disown, METH_NOARGS, nullptr},
    {"acquire", Proxy_acquire, METH_NOARGS, nullptr},
    {"own", Proxy_own, METH_VARARGS, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

PyTypeObject MakeProxyType() {
  PyTypeObject t{};
  const PyVarObject head = {PyObject_HEAD_INIT(nullptr) 0};
  t.ob_base = head;
  t.tp_name = "PyProxyObject";
  t.tp_basicsize = sizeof(PyProxyObject);
  t.tp_dealloc = Proxy_dealloc;
  t.tp_repr = Proxy_repr;
  t.tp_hash = Proxy_hash;
  // Tracked by the collector only while it keeps something alive.
  t.tp_flags = Py_TPFLAGS_DEFAULT | Py_TPFLAGS_HAVE_GC;
  t.tp_traverse = Proxy_traverse;
  t.tp_clear = Proxy_clear;
  t.tp_richcompare = Proxy_richcompare;
  t.tp_methods = g_proxy_methods;
  return t;
}

PyTypeObject g_proxy_type = MakeProxyType();

PyObject* NewBareProxy(void* ptr, TypeInfo* ty, int own, void* live_key, std::uint64_t serial) {
  PyTypeObject* type = ProxyType();
  if (!type) return nullptr;
  auto* p = PyObject_GC_New(PyProxyObject, type);
  if (!p) return nullptr;
  p->ptr = ptr;
  p->ty = ty;
  p->own = own;
  p->next = nullptr;
  p->live_key = live_key;
  p->live_serial = serial;
  p->live_serial_of = LiveSerial;
  p->copy = nullptr;
  p->free_copy = nullptr;
  p->kept_alive = nullptr;
  return reinterpret_cast<PyObject*>(p);
}

PyObject* ObjectNew() {
  static PyObject* object_new =
      PyObject_GetAttrString(reinterpret_cast<PyObject*>(&PyBaseObject_Type), "__new__");
  return object_new;
}

}  // namespace

bool CreatesWithoutCode(const ClassBinding* b) { return b->newraw && b->newraw == ObjectNew(); }

namespace {

// object.__new__(cls) for a class that takes object's own creation: its
// slot called directly, without the checks and the argument tuple of the
// call through the attribute, which such a class passes anyway.
PyObject* CreateInstance(ClassBinding* b) {
  if (CreatesWithoutCode(b) && PyType_Check(b->klass)) {
    auto* type = reinterpret_cast<PyTypeObject*>(b->klass);
    // The slot is compared as well as the recorded __new__; if they differ, the general call below
    // decides.
    if (type->tp_new == PyBaseObject_Type.tp_new) {
      static PyObject* const no_args = PyTuple_New(0);
      if (no_args) return type->tp_new(type, no_args, nullptr);
    }
  }
  return PyObject_Call(b->newraw, b->newargs, nullptr);
}

// An instance of the bound class made without its __init__, holding the
// proxy in its instance dictionary; null (error cleared) when it cannot be.
PyObject* NewInstance(ClassBinding* b, PyObject* proxy) {
  if (!b->newraw) return nullptr;
  PyObject* inst = CreateInstance(b);
  if (!inst) {
    PyErr_Clear();
    return nullptr;
  }
  // Writing to the dictionary directly bypasses any __setattr__ the class defines.
  PyObject* dict = PyObject_GenericGetDict(inst, nullptr);
  if (!dict || PyDict_SetItem(dict, ThisName(), proxy) < 0) {
    Py_XDECREF(dict);
    Py_DECREF(inst);
    PyErr_Clear();
    return nullptr;
  }
  Py_DECREF(dict);
  return inst;
}

}  // namespace

PyTypeObject* ProxyType() {
  static bool ready = false;
  if (!ready) {
    // A failure is not remembered, so the next call tries again.
    if (PyType_Ready(&g_proxy_type) < 0) return nullptr;
    ready = true;
  }
  return &g_proxy_type;
}

bool IsProxy(PyObject* obj) {
  // Another module of this construction has its own proxy type of that
  // name, a static type like ours: the instances of classes, which are heap
  // types, are told without reading the name.
  if (Py_IS_TYPE(obj, &g_proxy_type)) return true;
  PyTypeObject* type = Py_TYPE(obj);
  if (PyType_HasFeature(type, Py_TPFLAGS_HEAPTYPE)) return false;
  const char* name = type->tp_name;
  return name[0] == 'P' && std::strcmp(name, "PyProxyObject") == 0;
}

namespace {

// The dictionary's "this": the one entry walked, faster than a lookup.
PyObject* ThisOf(PyObject* dict) {
  if (PyObject* value = SoleThis(dict)) return value;
  return PyDict_GetItemWithError(dict, ThisName());
}

}  // namespace

// Each round peels one layer: a weak proxy to an instance takes rounds 0 and 1, and round 2
// returns the proxy found. The limit of 8 ends a "this" that leads back to itself. Lookup errors
// are cleared, so null means only that no proxy was found.
PyProxyObject* FindProxy(PyObject* obj) {
  for (int depth = 0; obj && depth < 8; ++depth) {
    if (IsProxy(obj)) return reinterpret_cast<PyProxyObject*>(obj);
    PyObject* found = nullptr;
    if (PyWeakref_CheckProxy(obj)) {
      PyObject* target = PyWeakref_GetObject(obj);
      if (!target || target == Py_None) return nullptr;
      obj = target;
      continue;
    }
    if (PyObject** dictptr = _PyObject_GetDictPtr(obj)) {
      // Only the instance's own dictionary counts: a class attribute "this"
      // carries no object.
      found = *dictptr ? ThisOf(*dictptr) : nullptr;
      if (!found) PyErr_Clear();
      obj = found;
      continue;
    }
    found = PyObject_GetAttr(obj, ThisName());
    if (!found) {
      PyErr_Clear();
      return nullptr;
    }
    Py_DECREF(found);  // still referenced by its owner
    obj = found;
  }
  return nullptr;
}

namespace {

// Consumes the reference to the proxy: the instance's dictionary holds its own, so ours is
// dropped. Without a class, or when no instance can be made, the bare proxy is the result.
PyObject* Bound(PyObject* proxy, TypeInfo* ty, int flags) {
  if (!proxy || (flags & POINTER_BARE)) return proxy;
  auto* b = static_cast<ClassBinding*>(ty->clientdata);
  if (!b) return proxy;
  PyObject* inst = NewInstance(b, proxy);
  if (!inst) return proxy;
  Py_DECREF(proxy);
  return inst;
}

}  // namespace

PyObject* NewPointerObj(void* ptr, TypeInfo* ty, int flags, void* live_key) {
  if (!ptr) Py_RETURN_NONE;
  // The object is alive now, as the native code that gave it says.
  const std::uint64_t serial = LiveEnsure(live_key);
  return Bound(NewBareProxy(ptr, ty, flags & POINTER_OWN, live_key, serial), ty, flags);
}

PyObject* NewCopyObj(void* ptr, TypeInfo* ty, void* copy, void (*free_copy)(void*)) {
  // Tracking, unlike LiveEnsure, always gives a fresh serial, so proxies of an earlier object at
  // this heap address cannot pass as proxies of the copy.
  LiveTrack(ptr);
  PyObject* proxy = NewBareProxy(ptr, ty, 1, ptr, LiveSerial(ptr));
  if (!proxy) {
    // The copy belongs to this function from the call on, so a caller that gets null must not free
    // it.
    free_copy(copy);
    return nullptr;
  }
  auto* p = reinterpret_cast<PyProxyObject*>(proxy);
  p->copy = copy;
  p->free_copy = free_copy;
  return Bound(proxy, ty, 0);
}

// When no proxy in the chain has the key, the first one is returned, so a non-null result does not
// prove a match.
PyProxyObject* FindProxyOf(PyObject* obj, void* key) {
  PyProxyObject* first = FindProxy(obj);
  for (PyProxyObject* p = first; p; p = p->next ? FindProxy(p->next) : nullptr) {
    if (p->live_key == key) return p;
  }
  return first;
}

// The first proxy whose type fits, directly or through a cast, settles the result, and a null type
// accepts the first proxy. On failure neither the pointer nor the own flag is written.
ConvertCode ConvertPtrAndOwn(PyObject* obj, void** ptr, TypeInfo* ty, int flags, int* own) {
  if (obj == Py_None) {
    *ptr = nullptr;
    return ConvertCode::kOk;
  }
  PyProxyObject* p = FindProxy(obj);
  for (; p; p = p->next ? FindProxy(p->next) : nullptr) {
    void* found = nullptr;
    if (!ty || p->ty == ty) {
      found = p->ptr;
    } else if (CastInfo* c = CastCheck(p->ty, ty)) {
      found = c->converter ? c->converter(p->ptr) : p->ptr;
    } else {
      continue;
    }
    // Checked only after the type fits, so a destroyed object of an unrelated type reports
    // kNoProxy, not kDestroyed.
    if (IsStale(p)) return ConvertCode::kDestroyed;
    *ptr = found;
    // Read before the disown below, so the caller learns the flag as it was.
    if (own) *own = p->own;
    if (flags & CONVERT_DISOWN) p->own = 0;
    return ConvertCode::kOk;
  }
  return ConvertCode::kNoProxy;
}

void KeepArgumentAlive(PyObject* result, PyObject* arg) {
  PyProxyObject* p = FindProxy(result);
  if (!p || !arg || arg == Py_None || p == FindProxy(arg) || p->kept_alive) return;
  Py_INCREF(arg);
  p->kept_alive = arg;
  if (!PyObject_GC_IsTracked(reinterpret_cast<PyObject*>(p))) PyObject_GC_Track(p);
}

// Only sets ownership: with own 0 it leaves the proxy alone and returns 0, which is also the
// answer when there is no proxy.
int AcquirePtr(PyObject* obj, int own) {
  if (!own) return 0;
  PyProxyObject* p = FindProxy(obj);
  if (!p) return 0;
  const int before = p->own;
  p->own = own;
  return before;
}

}  // namespace pyproxy
