#include "PyRuntime.h"

// Argument objects of redirected operations, reused. Native code calls
// overrides with the same few objects again and again (an agent's interface
// for each of its perceptions, every thought); making and freeing a proxy,
// an instance and its dictionary each time is most of such a call. An
// argument that nothing but the call held at its end, unchanged, cannot be
// told from a new one, so the next call with the same object gets it again.
// While it waits here it is out of the collector's sight, as a freed object
// would be.

namespace pyproxy {

namespace {

struct Slot {
  PyObject* obj = nullptr;  // owned; null: empty
  void* ptr = nullptr;
  TypeInfo* ty = nullptr;
  void* key = nullptr;
  void* binding = nullptr;  // the type's client data when it was made
  bool bare = false;        // obj is the proxy itself, not an instance
};

constexpr std::size_t kSlots = 64;
Slot g_slots[kSlots];
// Counts the records that went: while it stands still, every serial that a
// proxy took stays its object's.
std::uint64_t g_epoch = 0;

Slot& SlotOf(void* key) {
  const auto k = reinterpret_cast<std::uintptr_t>(key);
  return g_slots[((k >> 4) ^ (k >> 10)) % kSlots];
}

bool HasWeakReferences(PyObject* obj) {
  PyTypeObject* type = Py_TYPE(obj);
  // A class's list sits at its offset; the function also knows the others.
  if (PyType_HasFeature(type, Py_TPFLAGS_HEAPTYPE)) {
    return type->tp_weaklistoffset > 0 &&
           *reinterpret_cast<PyObject**>(reinterpret_cast<char*>(obj) + type->tp_weaklistoffset) != nullptr;
  }
  return PyType_SUPPORTS_WEAKREFS(type) && *PyObject_GET_WEAKREFS_LISTPTR(obj) != nullptr;
}

// The proxy of `obj` when the call's end leaves obj exactly as it was made
// (a proxy of this module's type, bare or in an instance's "this"): held by
// the call alone, no weak reference, no finalizer to run, the instance's
// dictionary still only "this", a proxy that nothing else holds, which
// still names the object without owning it.
PyProxyObject* Untouched(PyObject* obj, bool* bare) {
  if (Py_REFCNT(obj) != 1) return nullptr;
  static PyTypeObject* const proxy_type = ProxyType();
  PyObject* found = obj;
  *bare = Py_IS_TYPE(obj, proxy_type);
  if (!*bare) {
    PyTypeObject* type = Py_TYPE(obj);
    if (type->tp_finalize || type->tp_del || !PyType_IS_GC(type) || HasWeakReferences(obj)) return nullptr;
    PyObject** dictptr = _PyObject_GetDictPtr(obj);
    PyObject* dict = dictptr ? *dictptr : nullptr;
    if (!dict || Py_REFCNT(dict) != 1 || !(found = SoleThis(dict))) return nullptr;
    if (!Py_IS_TYPE(found, proxy_type) || Py_REFCNT(found) != 1) return nullptr;
  }
  auto* p = reinterpret_cast<PyProxyObject*>(found);
  if (p->own || p->next || p->copy || p->kept_alive || !p->ptr || p->live_serial_of != LiveSerial) return nullptr;
  // Made as the type's binding makes it now, by no code of the script's:
  // an instance of its class, or a bare proxy where no class is bound.
  auto* b = static_cast<ClassBinding*>(p->ty->clientdata);
  if (*bare ? b != nullptr
            : !b || IsReleasedBinding(b) || !CreatesWithoutCode(b) ||
                  b->klass != reinterpret_cast<PyObject*>(Py_TYPE(obj))) {
    return nullptr;
  }
  return p;
}

// Out of the slot: an instance is back in the collector's sight.
PyObject* Take(Slot& s) {
  PyObject* obj = s.obj;
  s.obj = nullptr;
  if (obj && !s.bare) PyObject_GC_Track(obj);
  return obj;
}

}  // namespace

PyObject* NewArgumentObj(void* ptr, TypeInfo* ty, void* live_key) {
  if (!ptr || !live_key) return NewPointerObj(ptr, ty, 0, live_key);
  Slot& s = SlotOf(live_key);
  if (s.obj && s.key == live_key && s.ptr == ptr && s.ty == ty && s.binding == ty->clientdata) {
    // A slot is emptied whenever its object's record goes, and every slot
    // when a class is bound: the proxy's serial is still the object's, and
    // the binding the one it was made by.
    return Take(s);
  }
  return NewPointerObj(ptr, ty, 0, live_key);
}

std::uint64_t ArgumentEpoch() { return g_epoch; }

void ReleaseArgument(PyObject* obj, std::uint64_t epoch, bool called) {
  if (!obj) return;
  bool bare = false;
  PyProxyObject* p = called ? Untouched(obj, &bare) : nullptr;
  if (!p || !p->live_serial || (epoch != g_epoch && p->live_serial != LiveSerial(p->live_key))) {
    Py_DECREF(obj);
    return;
  }
  if (!bare) PyObject_GC_UnTrack(obj);
  Slot& s = SlotOf(p->live_key);
  PyObject* old = Take(s);
  s = Slot{obj, p->ptr, p->ty, p->live_key, p->ty->clientdata, bare};
  Py_XDECREF(old);
}

void ForgetArguments() {
  for (Slot& s : g_slots) Py_XDECREF(Take(s));
}

PyObject* ForgetArgument(void* key) {
  ++g_epoch;
  Slot& s = SlotOf(key);
  if (s.key != key) return nullptr;
  // A library object that outlives the interpreter: nothing of Python may
  // be touched any more.
  if (!Py_IsInitialized()) {
    s.obj = nullptr;
    return nullptr;
  }
  return Take(s);
}

}  // namespace pyproxy
