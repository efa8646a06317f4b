#ifndef QUARVEL_PYOVERRIDECHECK_H
#define QUARVEL_PYOVERRIDECHECK_H

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <cstddef>
#include <vector>

#include "PyDirector.h"

namespace pydirector {

// The module function of `name` (a flat function of the module's table), or
// null; generated with the table.
PyCFunction FlatFunctionNamed(const char* name);

// Whether a bridge object's Python object leaves one redirected operation to
// the library: Python's own lookup of the operation's name on the object
// would find a method of quarvel.py's classes that runs the native
// implementation (one calling one of `flats`, the module functions of the
// operation on the wrapped class and its bases). Then the operation runs
// natively with no Python call. Decided once per class and kept while the
// class's version tag stands, which the interpreter renews whenever the
// class or a base changes; an instance attribute of the name, a class with
// its own attribute lookup, or an object whose "this" is not this very
// object's proxy always goes to Python.
class OverrideCheck {
 public:
  // `op`: the operation's name; `flats`: ended by a null. Both are kept.
  OverrideCheck(const char* op, const char* const* flats) : m_Op(op), m_Flats(flats) {}
  OverrideCheck(const OverrideCheck&) = delete;
  OverrideCheck& operator=(const OverrideCheck&) = delete;

  bool Inherited(const PyDirector& director);

 private:
  struct Decision {
    PyTypeObject* type = nullptr;
    unsigned int tag = 0;
    bool inherited = false;
  };

  bool InheritedByClass(PyTypeObject* type);
  bool IsLibraryMethod(PyObject* found);

  const char* m_Op;
  const char* const* m_Flats;
  PyObject* m_Name = nullptr;  // interned, made at the first call
  std::vector<void (*)()> m_Functions;  // of m_Flats, once looked up
  bool m_Resolved = false;
  static constexpr std::size_t kClasses = 8;
  Decision m_Decisions[kClasses];
  std::size_t m_Next = 0;
};

}  // namespace pydirector

#endif
