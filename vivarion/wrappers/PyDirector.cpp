#include "PyDirector.h"

#include "PyRuntime.h"

bool PyDirector::py_up = false;

PyOwnershipItem::~PyOwnershipItem() = default;
PyOwnershipRecord::~PyOwnershipRecord() = default;

PyDirector::PyDirector(PyObject* self) : py_self(self) {
  if (self && PyType_SUPPORTS_WEAKREFS(Py_TYPE(self))) {
    py_weak = PyWeakref_NewRef(self, nullptr);
    if (!py_weak) PyErr_Clear();
  }
}

PyDirector::~PyDirector() {
  if (py_live_key) pyproxy::LiveForget(py_live_key);
  // A schedule the engine world still lists goes after the interpreter's
  // end: nothing of Python may be touched then.
  if (!Py_IsInitialized()) return;
  // Destruction may run while a bridge failure's error is on its way.
  PyObject *type, *value, *tb;
  PyErr_Fetch(&type, &value, &tb);
  py_forget_proxy();
  Py_CLEAR(py_weak);
  // The Python object may go right here; the records go whatever happens.
  if (py_disown_flag) Py_XDECREF(py_self);
  PyErr_Restore(type, value, tb);
}

PyObject* PyDirector::py_get_self() const {
  if (py_weak && !py_disown_flag && PyWeakref_GetObject(py_weak) == Py_None) return nullptr;
  return py_self;
}

// The script's object keeps its proxy after a native owner destroyed this
// object; the proxy must then neither reach it nor destroy it a second time.
void PyDirector::py_forget_proxy() const {
  if (!py_live_key || (!py_weak && !py_disown_flag)) return;  // a dangling object looks alive
  PyObject* self = py_get_self();
  if (!self) return;
  for (pyproxy::PyProxyObject* p = pyproxy::FindProxy(self); p;
       p = p->next ? pyproxy::FindProxy(p->next) : nullptr) {
    if (p->live_key != py_live_key) continue;
    p->ptr = nullptr;
    p->own = 0;
  }
}

bool PyDirector::py_get_inner(const char*) const { return true; }

void PyDirector::py_set_inner(const char*, bool) const {}

void PyDirector::py_disown() const {
  if (py_disown_flag) return;
  // A Python object already collected (a copy or a kept "this" outlived it)
  // is not revived: this object then fails as one whose self is gone.
  PyObject* self = py_get_self();
  if (!self) return;
  py_disown_flag = true;
  Py_INCREF(self);
}

void PyDirector::py_reclaim() const {
  if (!py_disown_flag) return;
  py_disown_flag = false;
  Py_XDECREF(py_self);
}

void PyDirector::py_acquire_ownership_obj(void* ptr, int own) const {
  if (ptr && own) owner[ptr] = std::make_unique<PyOwnershipRecord>(own);
}

int PyDirector::py_release_ownership(void* ptr) const {
  if (!ptr) return 0;
  const auto it = owner.find(ptr);
  if (it == owner.end()) return 0;
  const int own = it->second->get_own();
  owner.erase(it);
  return own;
}

namespace {

std::string BuildMessage(const char* header, const char* msg) {
  std::string text = header;
  if (msg && *msg) {
    text += ' ';
    text += msg;
  }
  return text;
}

}  // namespace

PyDirectorException::PyDirectorException(PyObject* error, const char* header, const char* msg)
    : py_msg(BuildMessage(header, msg)) {
  if (PyErr_Occurred()) {
    pyproxy::AddErrorMsg(py_msg.c_str());
  } else {
    PyErr_SetString(error, py_msg.c_str());
  }
}

void PyDirectorException::raise(const char* msg) { throw PyDirectorException(PyExc_RuntimeError, msg); }

PyDirectorMethodException::PyDirectorMethodException(const char* msg)
    : PyDirectorException(PyExc_RuntimeError, "PyDirector method error", msg) {}

void PyDirectorMethodException::raise(const char* msg) { throw PyDirectorMethodException(msg); }

PyDirectorTypeMismatchException::PyDirectorTypeMismatchException(PyObject* error, const char* msg)
    : PyDirectorException(error, "PyDirector type mismatch", msg) {}

PyDirectorTypeMismatchException::PyDirectorTypeMismatchException(const char* msg)
    : PyDirectorException(PyExc_TypeError, "PyDirector type mismatch", msg) {}

void PyDirectorTypeMismatchException::raise(PyObject* error, const char* msg) {
  throw PyDirectorTypeMismatchException(error, msg);
}

void PyDirectorTypeMismatchException::raise(const char* msg) { throw PyDirectorTypeMismatchException(msg); }

// "virtal": the header is spelled as scripts have always seen it.
PyDirectorPureVirtualException::PyDirectorPureVirtualException(const char* msg)
    : PyDirectorException(PyExc_RuntimeError, "PyDirector pure virtal method called", msg) {}

void PyDirectorPureVirtualException::raise(const char* msg) { throw PyDirectorPureVirtualException(msg); }

// ---- the bridge part of an object, by its dynamic type ---------------------------

namespace pyproxy {

DirectorOffset g_director_offsets[kDirectorOffsets];

void NoteDirectorOffset(const std::type_info& type, std::ptrdiff_t offset) {
  for (std::size_t i = DirectorOffsetSlot(type), n = 0; n < kDirectorOffsets; i = (i + 1) % kDirectorOffsets, ++n) {
    DirectorOffset& e = g_director_offsets[i];
    if (!e.type || e.type == &type) {
      e = DirectorOffset{&type, offset};
      return;
    }
  }
}

}  // namespace pyproxy
