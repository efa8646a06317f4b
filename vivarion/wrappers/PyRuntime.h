#ifndef QUARVEL_PYRUNTIME_H
#define QUARVEL_PYRUNTIME_H

// The hand-written runtime under the generated module functions and the
// bridge classes: wrapped-type registry, proxies, value conversion, error
// texts, result wrapping and the read-only globals. Ownership across the
// boundary (records of live objects, holders, deferred releases) is the
// module of ownership/PyOwnership.h.

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <cstddef>
#include <cstdint>
#include <list>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

#include "PyDirector.h"
#include "ownership/PyOwnership.h"

namespace quarvel {
class QVAction;
class QVObject;
class QVRange;
class QVWorld;
class INLComponent;
}

namespace pyproxy {

// ---- wrapped-type registry ------------------------------------------------

struct TypeInfo;
typedef void* (*ConverterFunc)(void*);

// One record of an entry's conversion list: `type` is accepted where the
// entry is wanted; `converter` yields the address of the wanted part.
struct CastInfo {
  TypeInfo* type;
  ConverterFunc converter;
  CastInfo* next;
  CastInfo* prev;
};

struct TypeInfo {
  const char* name;  // mangled, the registry's key
  const char* str;   // display names separated by '|'; the last is shown
  CastInfo* cast;    // head of the conversion list
  void* clientdata;  // the ClassBinding of <Class>_register, or null
  int owndata;
};

// One module's registry. The layout is shared with every module of this
// construction in the process through the ring, so it must not change.
struct ModuleInfo {
  TypeInfo** types;         // entries used, sorted by mangled name
  std::size_t size;
  ModuleInfo* next;         // ring of registries
  TypeInfo** type_initial;  // this module's own entries
  CastInfo** cast_initial;  // per entry, records ended by a null type
  void* clientdata;
};

struct ClassBinding {
  PyObject* klass;
  PyObject* newraw;   // the class's __new__, or null
  PyObject* newargs;  // (klass,) with a creator, else klass
  PyObject* destroy;  // __py_destroy__, or null
};

// Whether the binding's creator is object.__new__ itself, which runs no
// Python code.
bool CreatesWithoutCode(const ClassBinding* b);

// Joins or starts the ring of shared registries; once per process.
void InitTypeRegistry(ModuleInfo* module);
TypeInfo* TypeQuery(const char* name);  // mangled or display name
// True for a type's client data once the registry's end released its binding.
bool IsReleasedBinding(const void* clientdata);
const char* TypeShownName(const TypeInfo* ty);
// The record of `wanted`'s conversion list that accepts `offered`, or null.
CastInfo* CastCheck(const TypeInfo* offered, TypeInfo* wanted);
// <Class>_register(cls).
PyObject* RegisterClass(TypeInfo* ty, PyObject* args, const char* fn);

// ---- proxies --------------------------------------------------------------

struct PyProxyObject {
  PyObject_HEAD
  void* ptr;
  TypeInfo* ty;
  int own;
  PyObject* next;             // further proxies of the same object
  void* live_key;             // see the live records below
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

// An argument of a redirected operation: as NewPointerObj makes it without
// ownership, or the one an earlier call with the same object left untouched.
PyObject* NewArgumentObj(void* ptr, TypeInfo* ty, void* live_key);
// Taken before the arguments are made and given back with them.
std::uint64_t ArgumentEpoch();
// The call's end: an argument only the call held, as it was made, is kept
// for the next call when the call gave a result; any other is released.
void ReleaseArgument(PyObject* obj, std::uint64_t epoch, bool called);
// The record under `key` goes: the argument kept for it, to be released.
PyObject* ForgetArgument(void* key);
// A class is bound or the bindings end: every argument kept goes.
void ForgetArguments();

// The outcome of a conversion from Python; ErrorType names the error each
// failure raises.
enum class ConvertCode {
  kOk,
  kNoProxy,        // no proxy of an accepted type: TypeError
  kDestroyed,      // the proxy's native object was destroyed: RuntimeError
  kType,           // TypeError
  kOverflow,       // OverflowError
  kNullReference,  // ValueError
  kReadOnly,       // a constant set from Python: AttributeError
};

enum { CONVERT_DISOWN = 1 };
ConvertCode ConvertPtrAndOwn(PyObject* obj, void** ptr, TypeInfo* ty, int flags, int* own = nullptr);
int AcquirePtr(PyObject* obj, int own);

// Where the PyDirector part lies in a complete object of each dynamic type,
// found once by a cross cast: calls find it by the type's address, in a
// table of open addressing (a process has a few dozen dynamic types).
constexpr std::ptrdiff_t kNoDirector = PTRDIFF_MIN;
struct DirectorOffset {
  const std::type_info* type;
  std::ptrdiff_t offset;
};
constexpr std::size_t kDirectorOffsets = 512;
extern DirectorOffset g_director_offsets[kDirectorOffsets];

inline std::size_t DirectorOffsetSlot(const std::type_info& type) {
  const auto k = reinterpret_cast<std::uintptr_t>(&type);
  return ((k >> 4) ^ (k >> 13)) % kDirectorOffsets;
}

inline bool FindDirectorOffset(const std::type_info& type, std::ptrdiff_t* offset) {
  for (std::size_t i = DirectorOffsetSlot(type), n = 0; n < kDirectorOffsets; i = (i + 1) % kDirectorOffsets, ++n) {
    const DirectorOffset& e = g_director_offsets[i];
    if (e.type == &type) {
      *offset = e.offset;
      return true;
    }
    if (!e.type) return false;
  }
  return false;
}
void NoteDirectorOffset(const std::type_info& type, std::ptrdiff_t offset);

// The bridge part of the object, or null for a plain one.
template <class T>
PyDirector* DirectorOf(T* p) {
  using U = std::remove_cv_t<T>;
  if constexpr (std::is_base_of_v<PyDirector, U>) {
    return const_cast<U*>(p);
  } else if constexpr (std::is_polymorphic_v<U>) {
    if (!p) return nullptr;
    U* q = const_cast<U*>(p);
    char* whole = static_cast<char*>(dynamic_cast<void*>(q));
    const std::type_info& type = typeid(*q);
    std::ptrdiff_t offset;
    if (!FindDirectorOffset(type, &offset)) {
      PyDirector* d = dynamic_cast<PyDirector*>(q);
      offset = d ? reinterpret_cast<char*>(d) - whole : kNoDirector;
      NoteDirectorOffset(type, offset);
    }
    return offset == kNoDirector ? nullptr : reinterpret_cast<PyDirector*>(whole + offset);
  } else {
    return nullptr;
  }
}

template <class T>
void TakeOver(PyObject* arg, T* p, void* holder, bool deletable = false) {
  if (p) TakeOverKey(arg, LiveKey(p), holder, DirectorOf(p), deletable);
}

// A list of actions returned by value. Its proxy frees the list and, where
// `owns_actions` (a brain's fresh proposals), the actions in it that nobody
// else owns. Each action's serial is kept, so that one destroyed since is
// neither handed on nor destroyed again.
struct ActionListCopy {
  std::list<quarvel::QVAction*> list;
  std::vector<std::uint64_t> serials;  // 0: never seen alive
  bool owns_actions = false;
};
PyObject* ResultActionList(std::list<quarvel::QVAction*> value, TypeInfo* ty, bool owns_actions);
// The copy that a list proxy carried by `obj` holds, or null.
ActionListCopy* FindActionListCopy(PyObject* obj, TypeInfo* ty);
// The entries of the copy that are still the objects they were.
std::list<quarvel::QVAction*> LiveActions(const ActionListCopy& copy);

// A list of prototype components returned by value: each entry is dropped
// from the copy when its component goes, so that a grid lent the copy
// never generates from a destroyed prototype.
PyObject* ResultComponentList(std::list<quarvel::INLComponent*> value, TypeInfo* ty);

// ---- errors ---------------------------------------------------------------

PyObject* ErrorType(ConvertCode code);
void AddErrorMsg(const char* text);
// "in method 'fn', argument n of type 'decl'", prefixed by "invalid null
// reference " when `nullref`.
void SetArgError(ConvertCode code, const char* fn, int argn, const char* decl, bool nullref = false);
void SetNoMatch(const char* fn);
PyObject* AbstractClassError();
// Thrown by native code of the module that has set the Python error.
struct PythonErrorSet {};
// Turns the exception in flight into a Python error; returns null.
PyObject* HandleException();

// ---- value conversion -----------------------------------------------------

ConvertCode AsVal_int(PyObject* o, int* v);
ConvertCode AsVal_unsigned_int(PyObject* o, unsigned int* v);
ConvertCode AsVal_long_long(PyObject* o, long long* v);
ConvertCode AsVal_double(PyObject* o, double* v);
ConvertCode AsVal_float(PyObject* o, float* v);
ConvertCode AsVal_bool(PyObject* o, bool* v);
// str (UTF-8, surrogateescape), bytes, a char* proxy or a proxy of the
// registry's std::string *; None gives kOk and no string.
ConvertCode AsPtr_std_string(PyObject* o, std::string* v, bool* is_none = nullptr);
TypeInfo* pchar_descriptor();

PyObject* FromInt(long long v);
PyObject* FromUInt(unsigned long long v);
PyObject* FromDouble(double v);
PyObject* FromBool(bool v);
PyObject* FromString(const std::string& s);

// The positional arguments of a module function, borrowed: the tuple's
// items when it holds as many as `out` names; otherwise PyArg_ParseTuple
// with `format` ("O...O:name") refuses them with its own text.
template <class... O>
bool UnpackArgs(PyObject* args, const char* format, O**... out) {
  static_assert((std::is_same_v<O, PyObject> && ...), "every argument is a PyObject*");
  if (PyTuple_GET_SIZE(args) != static_cast<Py_ssize_t>(sizeof...(O))) return PyArg_ParseTuple(args, format, out...);
  Py_ssize_t i = 0;
  ((*out = PyTuple_GET_ITEM(args, i++)), ...);
  return true;
}

// The same for the argument array of a METH_FASTCALL function: a count that
// does not fit is refused by PyArg_ParseTuple over a tuple of the array.
template <class... O>
bool UnpackArgs(PyObject* const* args, Py_ssize_t nargs, const char* format, O**... out) {
  static_assert((std::is_same_v<O, PyObject> && ...), "every argument is a PyObject*");
  if (nargs != static_cast<Py_ssize_t>(sizeof...(O))) {
    PyObject* tuple = PyTuple_New(nargs);
    if (!tuple) return false;
    for (Py_ssize_t i = 0; i < nargs; ++i) PyTuple_SET_ITEM(tuple, i, Py_NewRef(args[i]));
    const bool ok = PyArg_ParseTuple(tuple, format, out...);
    Py_DECREF(tuple);
    return ok;  // never: the count differs
  }
  Py_ssize_t i = 0;
  ((*out = args[i++]), ...);
  return true;
}

// Argument conversions of the module functions; each sets the error text.
bool ArgInt(PyObject* o, int* v, const char* fn, int n, const char* decl);
bool ArgUInt(PyObject* o, unsigned int* v, const char* fn, int n, const char* decl);
bool ArgPtrdiff(PyObject* o, std::ptrdiff_t* v, const char* fn, int n, const char* decl);
bool ArgSize(PyObject* o, std::size_t* v, const char* fn, int n, const char* decl);
bool ArgDouble(PyObject* o, double* v, const char* fn, int n, const char* decl);
bool ArgFloat(PyObject* o, float* v, const char* fn, int n, const char* decl);
bool ArgBool(PyObject* o, bool* v, const char* fn, int n, const char* decl);
bool ArgString(PyObject* o, std::string* v, const char* fn, int n, const char* decl);
bool ArgPointer(PyObject* o, void** v, TypeInfo* ty, const char* fn, int n, const char* decl,
                bool nonnull, int flags = 0);
bool ArgVoidPtr(PyObject* o, void** v, const char* fn, int n, const char* decl);
// A converted number that the setter's own range refuses: ValueError with
// the argument's text, the value and the range.
bool ArgInRange(double v, const quarvel::QVRange& range, const char* fn, int n, const char* decl);

template <class T>
bool ArgPtr(PyObject* o, T** v, TypeInfo* ty, const char* fn, int n, const char* decl,
            bool nonnull, int flags = 0) {
  void* p = nullptr;
  if (!ArgPointer(o, &p, ty, fn, n, decl, nonnull, flags)) return false;
  *v = static_cast<T*>(p);
  return true;
}

// Candidate tests of overload dispatch (the conversion without its value).
bool CheckInt(PyObject* o);
bool CheckUInt(PyObject* o);
bool CheckDouble(PyObject* o);
bool CheckFloat(PyObject* o);
bool CheckBool(PyObject* o);
bool CheckString(PyObject* o);
bool CheckPtr(PyObject* o, TypeInfo* ty);
bool CheckVoidPtr(PyObject* o);

// ---- results --------------------------------------------------------------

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

// The result shows the object of argument `arg` under another type: it keeps
// `arg` alive, so that an owning argument dropped meanwhile frees nothing.
void KeepArgumentAlive(PyObject* result, PyObject* arg);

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

// ---- read-only globals (cvar) ----------------------------------------------

typedef PyObject* (*GlobalGetter)();
PyObject* GlobalVars();
void AddGlobalLink(const char* name, GlobalGetter get);

// ---- the generic iterator --------------------------------------------------
// No function of this module returns one; the functions serve iterators
// that other modules sharing the registry make.
class PyIterator {
 public:
  virtual ~PyIterator();
  virtual PyObject* value() const = 0;
  virtual PyIterator* incr(std::size_t n = 1) = 0;
  virtual PyIterator* decr(std::size_t n = 1);
  virtual std::ptrdiff_t distance(const PyIterator& other) const;
  virtual bool equal(const PyIterator& other) const;
  virtual PyIterator* copy() const = 0;

  PyObject* next();
  PyObject* previous();
  PyIterator* advance(std::ptrdiff_t n);
  bool operator==(const PyIterator& x) const { return equal(x); }
  bool operator!=(const PyIterator& x) const { return !equal(x); }
  PyIterator& operator+=(std::ptrdiff_t n) { return *advance(n); }
  PyIterator& operator-=(std::ptrdiff_t n) { return *advance(-n); }
  PyIterator* operator+(std::ptrdiff_t n) const { return copy()->advance(n); }
  PyIterator* operator-(std::ptrdiff_t n) const { return copy()->advance(-n); }
  std::ptrdiff_t operator-(const PyIterator& x) const { return x.distance(*this); }
};

}  // namespace pyproxy

#endif
