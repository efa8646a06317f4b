#include "PyRuntime.h"

#include <cstring>

// The registry of wrapped pointer types. The first module of this
// construction in a process publishes its registry as the capsule
// "type_pointer" of the module "pyproxy_runtime_data2"; later ones join its
// ring and use the entries already there, so their proxies convert alike.

namespace pyproxy {

namespace {

const char kDataModule[] = "pyproxy_runtime_data2";
const char kCapsuleName[] = "pyproxy_runtime_data2.type_pointer";

ModuleInfo* g_module = nullptr;
bool g_registry_ready = false;
bool g_shared_looked_up = false;
ModuleInfo* g_shared = nullptr;

ModuleInfo* LookupSharedRegistry() {
  if (g_shared_looked_up) return g_shared;
  ModuleInfo* found = nullptr;
  if (PyObject* mod = PyImport_ImportModule(kDataModule)) {
    if (PyObject* cap = PyObject_GetAttrString(mod, "type_pointer")) {
      found = static_cast<ModuleInfo*>(PyCapsule_GetPointer(cap, kCapsuleName));
      Py_DECREF(cap);
    }
    Py_DECREF(mod);
  }
  // Any failure of the lookup only means there is no ring yet.
  PyErr_Clear();
  if (found) {
    g_shared = found;
    g_shared_looked_up = true;
  }
  return found;
}

void ReleaseBinding(ClassBinding* b) {
  Py_XDECREF(b->klass);
  Py_XDECREF(b->newraw);
  Py_XDECREF(b->newargs);
  Py_XDECREF(b->destroy);
  delete b;
}

// Stands in for a binding that the registry's end released: proxies that the
// interpreter collects after that, while it shuts down, leave their objects
// without a leak line, since their class did name a destroy function.
ClassBinding g_released_binding{};

void DestroyRegistry(PyObject* capsule) {
  auto* m = static_cast<ModuleInfo*>(PyCapsule_GetPointer(capsule, kCapsuleName));
  if (!m) {
    PyErr_Clear();
    return;
  }
  ForgetArguments();
  for (std::size_t i = 0; i < m->size; ++i) {
    TypeInfo* ty = m->types[i];
    if (ty->owndata && ty->clientdata) {
      ReleaseBinding(static_cast<ClassBinding*>(ty->clientdata));
      ty->clientdata = &g_released_binding;
      ty->owndata = 0;
    }
  }
}

void PublishRegistry(ModuleInfo* m) {
  PyObject* mod = PyImport_AddModule(kDataModule);  // borrowed; reused if present
  PyObject* cap = PyCapsule_New(m, kCapsuleName, DestroyRegistry);
  if (mod && cap) {
    PyModule_AddObject(mod, "type_pointer", cap);  // steals cap on success
  } else {
    Py_XDECREF(cap);
  }
  PyErr_Clear();
}

TypeInfo* Bisect(ModuleInfo* m, const char* name) {
  std::size_t lo = 0, hi = m->size;
  while (lo < hi) {
    const std::size_t mid = lo + (hi - lo) / 2;
    const int c = std::strcmp(name, m->types[mid]->name);
    if (c == 0) return m->types[mid];
    if (c < 0) {
      hi = mid;
    } else {
      lo = mid + 1;
    }
  }
  return nullptr;
}

// Registries from `start` up to, not including, `end` (the whole ring when
// they are the same).
TypeInfo* LookupMangled(ModuleInfo* start, ModuleInfo* end, const char* name) {
  ModuleInfo* m = start;
  do {
    if (TypeInfo* ty = Bisect(m, name)) return ty;
    m = m->next;
  } while (m != end);
  return nullptr;
}

// Compares one '|'-separated display name with `name`, blanks ignored.
bool SameTypeName(const char* a, const char* a_end, const char* b) {
  while (a != a_end || *b) {
    while (a != a_end && *a == ' ') ++a;
    while (*b == ' ') ++b;
    if (a == a_end || !*b) return a == a_end && !*b;
    if (*a != *b) return false;
    ++a;
    ++b;
  }
  return true;
}

bool HasDisplayName(const TypeInfo* ty, const char* name) {
  const char* p = ty->str;
  while (p && *p) {
    const char* end = std::strchr(p, '|');
    if (!end) end = p + std::strlen(p);
    if (SameTypeName(p, end, name)) return true;
    p = *end ? end + 1 : end;
  }
  return false;
}

void AddCastAtHead(TypeInfo* ty, CastInfo* c) {
  c->prev = nullptr;
  c->next = ty->cast;
  if (ty->cast) ty->cast->prev = c;
  ty->cast = c;
}

}  // namespace

bool IsReleasedBinding(const void* clientdata) { return clientdata == &g_released_binding; }

void InitTypeRegistry(ModuleInfo* m) {
  if (g_registry_ready) return;
  g_registry_ready = true;
  g_module = m;
  if (ModuleInfo* shared = LookupSharedRegistry()) {
    m->next = shared->next;
    shared->next = m;
  } else {
    m->next = m;
    PublishRegistry(m);
  }
  const bool alone = m->next == m;
  for (std::size_t i = 0; i < m->size; ++i) {
    TypeInfo* own = m->type_initial[i];
    TypeInfo* used = own;
    if (!alone) {
      if (TypeInfo* other = LookupMangled(m->next, m, own->name)) {
        if (own->clientdata) other->clientdata = own->clientdata;
        used = other;
      }
    }
    for (CastInfo* c = m->cast_initial[i]; c->type; ++c) {
      TypeInfo* found = alone ? nullptr : LookupMangled(m->next, m, c->type->name);
      if (found) {
        if (used != own && CastCheck(found, used)) continue;
        c->type = found;
      }
      AddCastAtHead(used, c);
    }
    m->types[i] = used;
  }
}

TypeInfo* TypeQuery(const char* name) {
  if (!g_module) return nullptr;
  if (TypeInfo* ty = LookupMangled(g_module, g_module, name)) return ty;
  ModuleInfo* m = g_module;
  do {
    for (std::size_t i = 0; i < m->size; ++i) {
      if (HasDisplayName(m->types[i], name)) return m->types[i];
    }
    m = m->next;
  } while (m != g_module);
  return nullptr;
}

const char* TypeShownName(const TypeInfo* ty) {
  const char* last = ty->str;
  for (const char* p = ty->str; *p; ++p) {
    if (*p == '|') last = p + 1;
  }
  return last;
}

CastInfo* CastCheck(const TypeInfo* offered, TypeInfo* wanted) {
  for (CastInfo* c = wanted->cast; c; c = c->next) {
    // Joining the ring made every entry of one mangled name the same entry.
    if (c->type == offered) {
      // Moving the hit to the front makes the next check of it cheaper.
      if (c != wanted->cast) {
        c->prev->next = c->next;
        if (c->next) c->next->prev = c->prev;
        c->prev = nullptr;
        c->next = wanted->cast;
        wanted->cast->prev = c;
        wanted->cast = c;
      }
      return c;
    }
  }
  return nullptr;
}

PyObject* RegisterClass(TypeInfo* ty, PyObject* args, const char* fn) {
  PyObject* cls = nullptr;
  std::string format = std::string("O:") + fn;
  if (!PyArg_ParseTuple(args, format.c_str(), &cls)) return nullptr;
  auto* b = new ClassBinding{};
  Py_INCREF(cls);
  b->klass = cls;
  b->newraw = PyObject_GetAttrString(cls, "__new__");
  if (b->newraw) {
    b->newargs = PyTuple_Pack(1, cls);
  } else {
    PyErr_Clear();
    Py_INCREF(cls);
    b->newargs = cls;
  }
  b->destroy = PyObject_GetAttrString(cls, "__py_destroy__");
  if (!b->destroy) PyErr_Clear();
  if (ty->owndata && ty->clientdata) ReleaseBinding(static_cast<ClassBinding*>(ty->clientdata));
  ForgetArguments();
  ty->clientdata = b;
  ty->owndata = 1;
  Py_RETURN_NONE;
}

}  // namespace pyproxy
