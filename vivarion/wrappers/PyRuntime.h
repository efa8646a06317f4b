#ifndef QUARVEL_PYRUNTIME_H
#define QUARVEL_PYRUNTIME_H

// The hand-written runtime under the generated module functions and the
// bridge classes: wrapped-type registry, proxies, value conversion, error
// texts, result wrapping, object-life records and the read-only globals.

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>

#include "PyDirector.h"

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
};

enum PointerFlags { POINTER_OWN = 1, POINTER_BARE = 2 };

PyTypeObject* ProxyType();
bool IsProxy(PyObject* obj);
// The proxy an argument carries (itself or its "this"), borrowed, or null.
PyProxyObject* FindProxy(PyObject* obj);

// A new proxy (bare, or an instance of the class bound to the type);
// None for a null pointer. `live_key` identifies the complete object.
PyObject* NewPointerObj(void* ptr, TypeInfo* ty, int flags, void* live_key = nullptr);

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

// ---- records of live objects ----------------------------------------------
// Objects built by new_ functions are recorded under the address of the
// complete object; a proxy remembers the record's serial, so that a proxy
// whose object native code destroyed is refused instead of reached.

void LiveTrack(void* key);
void LiveForget(void* key);
std::uint64_t LiveSerial(void* key);  // 0 when not recorded

template <class T>
void* LiveKey(T* p) {
  if constexpr (std::is_polymorphic_v<T>) {
    return dynamic_cast<void*>(p);
  } else {
    return const_cast<void*>(static_cast<const void*>(p));
  }
}

// The plain class as built from Python, forgetting its record on
// destruction by whatever owner.
template <class T>
class Live final : public T {
 public:
  using T::T;
  ~Live() override { LiveForget(this); }
};

template <class T, class... A>
T* NewPlain(A&&... args) {
  if constexpr (std::has_virtual_destructor_v<T>) {
    T* p = new Live<T>(std::forward<A>(args)...);
    LiveTrack(LiveKey(p));
    return p;
  } else {
    return new T(std::forward<A>(args)...);
  }
}

// A bridge object built by new_: recorded like a plain one; its PyDirector
// part forgets the record when the object goes.
template <class T>
T* TrackDirector(T* p) {
  void* key = LiveKey(p);
  LiveTrack(key);
  if (auto* d = dynamic_cast<PyDirector*>(p)) d->py_set_live_key(key);
  return p;
}

// ---- errors ---------------------------------------------------------------

PyObject* ErrorType(ConvertCode code);
void AddErrorMsg(const char* text);
// "in method 'fn', argument n of type 'decl'", prefixed by "invalid null
// reference " when `nullref`.
void SetArgError(ConvertCode code, const char* fn, int argn, const char* decl, bool nullref = false);
void SetNoMatch(const char* fn);
PyObject* AbstractClassError();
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
// does not own.
template <class T>
PyObject* ResultPtr(T* p, TypeInfo* ty, bool director_self = true) {
  if (!p) Py_RETURN_NONE;
  if constexpr (std::is_polymorphic_v<T>) {
    if (director_self) {
      if (auto* d = dynamic_cast<PyDirector*>(p)) {
        if (PyObject* self = d->py_get_self()) {
          Py_INCREF(self);
          return self;
        }
      }
    }
  }
  return NewPointerObj(const_cast<void*>(static_cast<const void*>(p)), ty, 0, LiveKey(p));
}

// An object returned by value: a heap copy that its proxy owns.
template <class T>
PyObject* ResultCopy(T&& value, TypeInfo* ty) {
  using V = std::decay_t<T>;
  V* p = new V(std::forward<T>(value));
  return NewPointerObj(p, ty, POINTER_OWN, LiveKey(p));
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
  if constexpr (std::is_polymorphic_v<T>) {
    if (auto* d = dynamic_cast<PyDirector*>(p)) {
      if (d->py_get_self() == first) PyDirector::py_set_up();
    }
  }
}

// Hand-back: the record that `from`'s bridge part keeps under `key` gives
// its own flag to the result's proxy.
template <class T>
void HandBack(T* from, void* key, PyObject* result) {
  if constexpr (std::is_polymorphic_v<T>) {
    if (!from || !key || !result) return;
    if (auto* d = dynamic_cast<PyDirector*>(from)) {
      const int own = d->py_release_ownership(key);
      if (own) AcquirePtr(result, own);
    }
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
