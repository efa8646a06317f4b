#ifndef QUARVEL_PYCONVERT_H
#define QUARVEL_PYCONVERT_H

// Conversion of values between Python and native code, the error texts of a
// refused argument, and the unpacking of a module function's arguments.

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <cstddef>
#include <string>
#include <type_traits>

#include "PyTypeRegistry.h"

namespace quarvel {
class QVRange;
}

namespace pyproxy {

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

}  // namespace pyproxy

#endif
