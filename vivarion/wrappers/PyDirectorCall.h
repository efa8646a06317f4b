#ifndef QUARVEL_PYDIRECTORCALL_H
#define QUARVEL_PYDIRECTORCALL_H

// The one protocol of a redirected operation, which every generated bridge
// class follows: the marked call is decided by the operation itself (it runs
// the wrapped class's implementation or PureVirtual), and so is an operation
// the script's class leaves to the library (OverrideCheck: the implementation
// runs with no Python call); a Call then holds the converted arguments, calls
// the method of the operation's name on py_self, and the Result functions
// convert what came back.

#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>

#include "PyRuntime.h"

namespace pydirector {

// The Python references of one call, released on every path: the result
// first, then the arguments in reverse order of their making.
class Call {
 public:
  // The most arguments an operation passes. generate_bridges.py reads this
  // line and refuses rows with more.
  static constexpr std::size_t kMaxArgs = 8;

  // `cls` is the wrapped class without namespace, as the texts name it;
  // `name` is `op` as MethodName made it (null: made for this call).
  Call(const PyDirector& director, const char* cls, const char* op, PyObject* name = nullptr)
      : m_Director(director), m_Class(cls), m_Op(op), m_Name(name), m_Epoch(pyproxy::ArgumentEpoch()) {}
  ~Call();
  Call(const Call&) = delete;
  Call& operator=(const Call&) = delete;

  // Takes the new reference; null (a failed conversion) or one argument
  // too many makes the call fail.
  void Arg(PyObject* value);
  // The same for an object FromObject made, which the call's end may keep
  // for the next call.
  void Object(PyObject* value);
  // Uninitialised self, the call by name and the method error; the result
  // stays owned by the Call.
  PyObject* Invoke();

 private:
  const PyDirector& m_Director;
  const char* m_Class;
  const char* m_Op;
  PyObject* m_Name;
  std::uint64_t m_Epoch;  // ArgumentEpoch before the arguments were made
  // m_Args[0] is kept for self, which the call passes ahead of the
  // arguments; only the first 1 + m_Count entries are ever read.
  PyObject* m_Args[1 + kMaxArgs];
  bool m_Reusable[1 + kMaxArgs];
  std::size_t m_Count = 0;
  bool m_Overflow = false;
  PyObject* m_Result = nullptr;
};

[[noreturn]] void PureVirtual(const char* declaration);

// The interned name of an operation, made once for each operation: a name
// made anew for every call would also be kept by the interpreter's method
// cache, one string for each entry it fills.
PyObject* MethodName(const char* op);

// ---- arguments ------------------------------------------------------------

inline PyObject* FromInt(int v) { return pyproxy::FromInt(v); }
inline PyObject* FromUInt(unsigned int v) { return pyproxy::FromUInt(v); }
inline PyObject* FromBool(bool v) { return pyproxy::FromBool(v); }
inline PyObject* FromFloat(float v) { return pyproxy::FromDouble(static_cast<double>(v)); }
inline PyObject* FromDouble(double v) { return pyproxy::FromDouble(v); }
inline PyObject* FromString(const std::string& v) { return pyproxy::FromString(v); }

// A new Python object of the declared type that does not own its object:
// never the script's own object, even for a bridge object.
template <class T>
PyObject* FromObject(T* p, pyproxy::TypeInfo* ty) {
  return pyproxy::NewArgumentObj(const_cast<void*>(static_cast<const void*>(p)), ty, pyproxy::LiveKey(p));
}

// ---- results --------------------------------------------------------------
// `decl` is the declared type as the type-mismatch text shows it.

int ResultInt(PyObject* r, const char* decl);
unsigned int ResultUInt(PyObject* r, const char* decl);
bool ResultBool(PyObject* r, const char* decl);
float ResultFloat(PyObject* r, const char* decl);
double ResultDouble(PyObject* r, const char* decl);
std::string ResultString(PyObject* r, const char* decl);

// A pointer or reference result: the proxy found gives up its ownership,
// which the called bridge object records (the ownership take-over). A
// reference refuses None. `taken`: the proxy did own it.
void* ResultObject(const PyDirector& director, PyObject* r, pyproxy::TypeInfo* ty, const char* decl,
                   bool reference, bool* taken = nullptr);

// The same, typed; an object whose proxy owned it is the native caller's
// now, so a bridge object holds its Python object until it is destroyed or
// handed back to Python.
template <class T>
T* ResultObjectOf(const PyDirector& director, PyObject* r, pyproxy::TypeInfo* ty, const char* decl,
                  bool reference) {
  bool taken = false;
  T* p = static_cast<T*>(ResultObject(director, r, ty, decl, reference, &taken));
  if (taken) {
    if (PyDirector* d = pyproxy::DirectorOf(p)) d->py_disown();
    pyproxy::NoteTakenBy(pyproxy::LiveKey(p), p, director);
  }
  return p;
}

// A brain's actions: a proxy of a list the module made (its entries still
// alive), any Python sequence of actions, or None for none. An action the
// agent does not own is the thought's from then on, as a returned action is.
std::list<quarvel::QVAction*> ResultActions(PyObject* r, pyproxy::TypeInfo* list_ty, pyproxy::TypeInfo* action_ty,
                                            const char* decl);

// A container returned by value: the designated one is copied and its proxy
// keeps its own flag. None gives an empty container (no list is no action).
void* ResultContainer(PyObject* r, pyproxy::TypeInfo* ty, const char* decl);

template <class T>
T ResultCopy(PyObject* r, pyproxy::TypeInfo* ty, const char* decl) {
  const T* p = static_cast<const T*>(ResultContainer(r, ty, decl));
  return p ? T(*p) : T();
}

// delete_ of a class with a bridge: through the virtual destructor; a class
// without one (the agent interface) only as its own bridge object, the one
// complete object the module builds of it, never as a view of another.
template <class T, class Bridge>
bool DeleteWhole(T* p) {
  if constexpr (std::has_virtual_destructor_v<T>) {
    delete p;
  } else {
    Bridge* whole = dynamic_cast<Bridge*>(p);
    if (!whole) return false;
    delete whole;
  }
  return true;
}

}  // namespace pydirector

#endif
