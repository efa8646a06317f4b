/*
 * Moves values between Python objects and C++ for the wrappers, and turns failures on either side
 * into Python exceptions. The AsVal and AsPtr functions answer a ConvertCode. The Arg functions
 * call them and turn a bad code, through SetArgError and ErrorType, into an exception naming the
 * method and argument. The Check functions run the same conversions but keep only yes or no, for
 * choosing an overload. AddErrorMsg extends a pending Python error with more text, and
 * HandleException translates a C++ exception in flight.
 */
#include "PyRuntime.h"

#include <cfloat>
#include <climits>
#include <cmath>
#include <exception>
#include <new>

#include "quarvel/QVRange.h"

namespace pyproxy {

// ---- errors ------------------------------------------------------------------

PyObject* ErrorType(ConvertCode code) {
  // kDestroyed leaves the switch and becomes RuntimeError, so a script can tell an object that is
  // gone from an argument of the wrong type.
  switch (code) {
    case ConvertCode::kNoProxy:
    case ConvertCode::kType: return PyExc_TypeError;
    case ConvertCode::kOverflow: return PyExc_OverflowError;
    case ConvertCode::kNullReference: return PyExc_ValueError;
    case ConvertCode::kReadOnly: return PyExc_AttributeError;
    case ConvertCode::kOk:
    case ConvertCode::kDestroyed: break;
  }
  return PyExc_RuntimeError;
}

namespace {

// Whether the exception's arguments are a plain message: none, or one str.
bool HasPlainMessage(PyObject* value) {
  // Borrowed reference, not to be released. An exception such as OSError(2, "x") has two arguments
  // and fails this test, so it gets a note instead of a rebuilt message.
  PyObject* args = reinterpret_cast<PyBaseExceptionObject*>(value)->args;
  if (!args || !PyTuple_Check(args)) return false;
  const Py_ssize_t n = PyTuple_GET_SIZE(args);
  return n == 0 || (n == 1 && PyUnicode_Check(PyTuple_GET_ITEM(args, 0)));
}

// A new exception of the script's exception's class whose one argument is
// its message followed by `text`, or null (no error left) when the class does
// not rebuild that way (its constructor wants other arguments or changes
// them).
PyObject* Extended(PyObject* value, const char* text) {
  // ValueError("bad") with the text "in hook" gives ValueError("bad in hook"). The caller must
  // have fetched the pending error first, since this runs Python code and clears the error state
  // at its end.
  if (!HasPlainMessage(value)) return nullptr;
  PyObject* rebuilt = nullptr;
  if (PyObject* message = PyUnicode_FromFormat("%S %s", value, text)) {
    // This may run a script's constructor, which can raise, return another type or alter its
    // arguments; the checks below catch each case and drop the result.
    rebuilt = PyObject_CallOneArg(reinterpret_cast<PyObject*>(Py_TYPE(value)), message);
    PyObject* args = rebuilt && PyExceptionInstance_Check(rebuilt) && Py_IS_TYPE(rebuilt, Py_TYPE(value))
                         ? reinterpret_cast<PyBaseExceptionObject*>(rebuilt)->args
                         : nullptr;
    // The comparison gives -1 when it fails itself, so only an exact 1 counts as the same.
    const bool same = args && PyTuple_Check(args) && PyTuple_GET_SIZE(args) == 1 &&
                      PyObject_RichCompareBool(PyTuple_GET_ITEM(args, 0), message, Py_EQ) == 1;
    if (!same) Py_CLEAR(rebuilt);
    Py_DECREF(message);
  }
  PyErr_Clear();
  return rebuilt;
}

// The text as a note of the exception, once: a script may raise the same
// instance again and again.
void AddNote(PyObject* value, const char* text) {
  // An exception without notes has no __notes__ attribute: the lookup fails, known stays 0 and the
  // note is added. A failed search gives -1 and adds nothing.
  PyObject* note = PyUnicode_FromString(text);
  PyObject* notes = note ? PyObject_GetAttrString(value, "__notes__") : nullptr;
  const int known = notes && PyList_Check(notes) ? PySequence_Contains(notes, note) : 0;
  // The failed lookup's AttributeError must go before add_note is called, as Python code may not
  // be called with an error pending.
  PyErr_Clear();
  if (note && known == 0) {
    // add_note exists from Python 3.11 on; where the call fails, its error is cleared below and
    // the exception goes on without the note.
    if (PyObject* res = PyObject_CallMethod(value, "add_note", "O", note)) Py_DECREF(res);
  }
  PyErr_Clear();
  Py_XDECREF(notes);
  Py_XDECREF(note);
}

}  // namespace

// Whichever way this returns, a Python error is set: a RuntimeError of the text when none was
// pending, otherwise the pending one, extended where possible.
void AddErrorMsg(const char* text) {
  if (!PyErr_Occurred()) {
    PyErr_SetString(PyExc_RuntimeError, text);
    return;
  }
  PyObject *type, *value, *tb;
  // Fetching clears the error and hands over three references; each path below must release them
  // or pass them to PyErr_Restore, which steals them.
  PyErr_Fetch(&type, &value, &tb);
  PyErr_NormalizeException(&type, &value, &tb);
  if (!value || !PyExceptionInstance_Check(value)) {
    Py_XDECREF(type);
    Py_XDECREF(value);
    Py_XDECREF(tb);
    PyErr_SetString(PyExc_RuntimeError, text);
    return;
  }
  // A fetched traceback is separate from the exception object; attaching it keeps the script's
  // stack visible when value becomes a cause.
  if (tb) PyException_SetTraceback(value, tb);
  // SystemExit, KeyboardInterrupt and the like are not errors of the
  // script's code: they pass unchanged, so sys.exit(n) in a hook exits with n.
  if (!PyErr_GivenExceptionMatches(value, PyExc_Exception)) {
    PyErr_Restore(type, value, tb);
    return;
  }
  // The script's exception itself stays reachable: as the cause of the
  // extended one, or as the error when its class cannot carry the text,
  // which it then gets as a note. Nesting too deep passes every level as
  // itself: rebuilt at each, its text would grow with the depth.
  PyObject* extended =
      PyErr_GivenExceptionMatches(value, PyExc_RecursionError) ? nullptr : Extended(value, text);
  if (extended) {
    if (tb) PyException_SetTraceback(extended, tb);
    PyException_SetCause(extended, value);  // steals
    // The old type is released because the extended exception brings its own; value already went
    // to the cause, and extended and tb go to PyErr_Restore.
    Py_DECREF(type);
    PyErr_Restore(Py_NewRef(reinterpret_cast<PyObject*>(Py_TYPE(extended))), extended, tb);
    return;
  }
  AddNote(value, text);
  PyErr_Restore(type, value, tb);
}

// The parts make, for example, "invalid null reference in method 'f', argument 2 of type 'T &'".
// The prefix depends on nullref alone, not on the code.
void SetArgError(ConvertCode code, const char* fn, int argn, const char* decl, bool nullref) {
  PyErr_Format(ErrorType(code), "%sin method '%s', argument %d of type '%s'%s",
               nullref ? "invalid null reference " : "", fn, argn, decl,
               code == ConvertCode::kDestroyed ? " (its native object was destroyed)" : "");
}

void SetNoMatch(const char* fn) {
  PyErr_Format(PyExc_NotImplementedError, "No matching function for overloaded '%s'", fn);
}

PyObject* AbstractClassError() {
  PyErr_SetString(PyExc_RuntimeError, "accessing abstract class or protected constructor");
  return nullptr;
}

// Call this only inside a catch block: the bare throw raises the current exception again, and
// without one it ends the process. The result is null so that a wrapper can return it directly.
PyObject* HandleException() {
  // Nothing native may unwind into the interpreter.
  try {
    throw;
  } catch (const PyDirectorException& e) {
    // A Python error that is already set says more than the native message, so it is kept here and
    // for PythonErrorSet; the later handlers replace it.
    if (!PyErr_Occurred()) PyErr_SetString(PyExc_RuntimeError, e.getMessage());
  } catch (const PythonErrorSet&) {
    if (!PyErr_Occurred()) PyErr_SetString(PyExc_SystemError, "native code failed without an error");
  } catch (const std::bad_alloc&) {
    PyErr_NoMemory();
  } catch (const std::exception& e) {
    PyErr_SetString(PyExc_RuntimeError, e.what());
  } catch (...) {
    PyErr_SetString(PyExc_RuntimeError, "unknown native exception");
  }
  return nullptr;
}

// ---- values from Python ------------------------------------------------------

ConvertCode AsVal_long_long(PyObject* o, long long* v) {
  // True and False pass as 1 and 0, since bool is a subclass of int; floats are refused. On
  // failure v is not written.
  if (!PyLong_Check(o)) return ConvertCode::kType;
  int overflow = 0;
  const long long x = PyLong_AsLongLongAndOverflow(o, &overflow);
  if (overflow) return ConvertCode::kType;
  // -1 is both a valid value and the failure mark, so only a pending error tells them apart.
  if (x == -1 && PyErr_Occurred()) {
    PyErr_Clear();
    return ConvertCode::kType;
  }
  *v = x;
  return ConvertCode::kOk;
}

ConvertCode AsVal_int(PyObject* o, int* v) {
  long long x;
  if (AsVal_long_long(o, &x) != ConvertCode::kOk || x < INT_MIN || x > INT_MAX) return ConvertCode::kType;
  *v = static_cast<int>(x);
  return ConvertCode::kOk;
}

// A negative value in the 32-bit range is Python 2's negative int
// (OverflowError); anything wider was its long (TypeError).
ConvertCode AsVal_unsigned_int(PyObject* o, unsigned int* v) {
  long long x;
  if (AsVal_long_long(o, &x) != ConvertCode::kOk) return ConvertCode::kType;
  // -1 gives OverflowError while -2147483649 gives TypeError.
  if (x < 0) return x >= INT_MIN ? ConvertCode::kOverflow : ConvertCode::kType;
  if (x > static_cast<long long>(UINT_MAX)) return ConvertCode::kType;
  *v = static_cast<unsigned int>(x);
  return ConvertCode::kOk;
}

ConvertCode AsVal_double(PyObject* o, double* v) {
  if (PyFloat_Check(o)) {
    *v = PyFloat_AS_DOUBLE(o);
    return ConvertCode::kOk;
  }
  if (PyLong_Check(o)) {
    const double x = PyLong_AsDouble(o);
    // An int too large for a double, such as 10**400, fails here and is reported as a wrong type.
    if (x == -1.0 && PyErr_Occurred()) {
      PyErr_Clear();
      return ConvertCode::kType;
    }
    *v = x;
    return ConvertCode::kOk;
  }
  return ConvertCode::kType;
}

ConvertCode AsVal_float(PyObject* o, float* v) {
  double x;
  const ConvertCode rc = AsVal_double(o, &x);
  if (rc != ConvertCode::kOk) return rc;
  // Infinities are refused as well, being beyond FLT_MAX; 1e39 is an overflow, while 1e-50 passes
  // and becomes 0.
  if (x < -FLT_MAX || x > FLT_MAX) return ConvertCode::kOverflow;  // NaN compares false and passes
  *v = static_cast<float>(x);
  return ConvertCode::kOk;
}

ConvertCode AsVal_bool(PyObject* o, bool* v) {
  if (o == Py_True) {
    *v = true;
    return ConvertCode::kOk;
  }
  if (o == Py_False) {
    *v = false;
    return ConvertCode::kOk;
  }
  int x;
  // Any int in the C int range works as a truth value, so 2 is true; 2**32, floats and None are
  // type errors.
  if (AsVal_int(o, &x) != ConvertCode::kOk) return ConvertCode::kType;
  *v = x != 0;
  return ConvertCode::kOk;
}

TypeInfo* pchar_descriptor() {
  // Looked up once, on the first call; a null answer would be kept too, which is why the callers
  // test for it.
  static TypeInfo* ty = TypeQuery("_p_char");
  return ty;
}

namespace {

TypeInfo* string_descriptor() {
  static TypeInfo* ty = TypeQuery("std::string *");
  return ty;
}

}  // namespace

// With v null this only tests whether the object converts.
ConvertCode AsPtr_std_string(PyObject* o, std::string* v, bool* is_none) {
  if (is_none) *is_none = false;
  if (PyUnicode_Check(o)) {
    Py_ssize_t size = 0;
    // The buffer belongs to the str object, so it is copied and not freed. Passing the size keeps
    // embedded null characters.
    if (const char* data = PyUnicode_AsUTF8AndSize(o, &size)) {
      if (v) v->assign(data, static_cast<std::size_t>(size));
      return ConvertCode::kOk;
    }
    // Lone surrogates: the bytes they stand for.
    PyErr_Clear();
    // U+DC80 to U+DCFF become the bytes 0x80 to 0xFF; other lone surrogates, such as U+D800, fail.
    // FromString decodes with the same handler, so bytes that are not UTF-8 survive a round trip.
    PyObject* bytes = PyUnicode_AsEncodedString(o, "utf-8", "surrogateescape");
    if (!bytes) {
      PyErr_Clear();
      return ConvertCode::kType;
    }
    if (v) v->assign(PyBytes_AS_STRING(bytes), static_cast<std::size_t>(PyBytes_GET_SIZE(bytes)));
    Py_DECREF(bytes);
    return ConvertCode::kOk;
  }
  if (PyBytes_Check(o)) {
    if (v) v->assign(PyBytes_AS_STRING(o), static_cast<std::size_t>(PyBytes_GET_SIZE(o)));
    return ConvertCode::kOk;
  }
  // None answers kOk with v untouched; only is_none tells it from a string.
  if (o == Py_None) {
    if (is_none) *is_none = true;
    return ConvertCode::kOk;
  }
  void* p = nullptr;
  if (TypeInfo* pchar = pchar_descriptor()) {
    if (ConvertPtrAndOwn(o, &p, pchar, 0) == ConvertCode::kOk && p) {
      // Without a length, the text is read up to its terminating null.
      if (v) v->assign(static_cast<const char*>(p));
      return ConvertCode::kOk;
    }
  }
  if (TypeInfo* str = string_descriptor()) {
    if (ConvertPtrAndOwn(o, &p, str, 0) == ConvertCode::kOk && p) {
      if (v) *v = *static_cast<const std::string*>(p);
      return ConvertCode::kOk;
    }
  }
  return ConvertCode::kNoProxy;
}

// ---- values to Python --------------------------------------------------------

PyObject* FromInt(long long v) { return PyLong_FromLongLong(v); }
PyObject* FromUInt(unsigned long long v) { return PyLong_FromUnsignedLongLong(v); }
PyObject* FromDouble(double v) { return PyFloat_FromDouble(v); }
PyObject* FromBool(bool v) { return PyBool_FromLong(v); }
PyObject* FromString(const std::string& s) {
  return PyUnicode_DecodeUTF8(s.data(), static_cast<Py_ssize_t>(s.size()), "surrogateescape");
}

// ---- argument conversions ----------------------------------------------------

namespace {

bool Report(ConvertCode rc, const char* fn, int n, const char* decl) {
  if (rc == ConvertCode::kOk) return true;
  SetArgError(rc, fn, n, decl);
  return false;
}

}  // namespace

bool ArgInt(PyObject* o, int* v, const char* fn, int n, const char* decl) {
  return Report(AsVal_int(o, v), fn, n, decl);
}

bool ArgUInt(PyObject* o, unsigned int* v, const char* fn, int n, const char* decl) {
  return Report(AsVal_unsigned_int(o, v), fn, n, decl);
}

bool ArgPtrdiff(PyObject* o, std::ptrdiff_t* v, const char* fn, int n, const char* decl) {
  // Converted as an int, so 2147483648 is refused even where ptrdiff_t has 64 bits.
  int x = 0;
  if (!Report(AsVal_int(o, &x), fn, n, decl)) return false;
  *v = x;
  return true;
}

bool ArgSize(PyObject* o, std::size_t* v, const char* fn, int n, const char* decl) {
  // The limit is that of unsigned int: 4294967296 is a TypeError and -1 an OverflowError.
  unsigned int x = 0;
  if (!Report(AsVal_unsigned_int(o, &x), fn, n, decl)) return false;
  *v = x;
  return true;
}

bool ArgDouble(PyObject* o, double* v, const char* fn, int n, const char* decl) {
  return Report(AsVal_double(o, v), fn, n, decl);
}

bool ArgFloat(PyObject* o, float* v, const char* fn, int n, const char* decl) {
  return Report(AsVal_float(o, v), fn, n, decl);
}

bool ArgInRange(double v, const quarvel::QVRange& range, const char* fn, int n, const char* decl) {
  // Takes a number that is already converted; one outside the range is a ValueError, not a type
  // error.
  if (range.Contains(v)) return true;
  PyErr_Format(PyExc_ValueError, "in method '%s', argument %d of type '%s': %s", fn, n, decl,
               range.Refusal(v).c_str());
  return false;
}

bool ArgBool(PyObject* o, bool* v, const char* fn, int n, const char* decl) {
  return Report(AsVal_bool(o, v), fn, n, decl);
}

bool ArgString(PyObject* o, std::string* v, const char* fn, int n, const char* decl) {
  bool is_none = false;
  const ConvertCode rc = AsPtr_std_string(o, v, &is_none);
  // None becomes a TypeError here, although the conversion itself answered kOk.
  return Report(is_none ? ConvertCode::kType : rc, fn, n, decl);
}

bool ArgPointer(PyObject* o, void** v, TypeInfo* ty, const char* fn, int n, const char* decl,
                bool nonnull, int flags) {
  const ConvertCode rc = ConvertPtrAndOwn(o, v, ty, flags);
  if (rc != ConvertCode::kOk) {
    SetArgError(rc, fn, n, decl);
    return false;
  }
  // A conversion can succeed with a null pointer; nonnull refuses that with a ValueError.
  if (nonnull && !*v) {
    SetArgError(ConvertCode::kNullReference, fn, n, decl, true);
    return false;
  }
  return true;
}

bool ArgVoidPtr(PyObject* o, void** v, const char* fn, int n, const char* decl) {
  return ArgPointer(o, v, nullptr, fn, n, decl, false);
}

// ---- candidate tests ---------------------------------------------------------

bool CheckInt(PyObject* o) {
  // The value is thrown away. An int also passes CheckDouble and CheckBool, so the order in which
  // candidates are tried matters.
  int v;
  return AsVal_int(o, &v) == ConvertCode::kOk;
}
bool CheckUInt(PyObject* o) {
  // A negative int does not match here, so the OverflowError of ArgUInt does not arise from this
  // test.
  unsigned int v;
  return AsVal_unsigned_int(o, &v) == ConvertCode::kOk;
}
bool CheckDouble(PyObject* o) {
  double v;
  return AsVal_double(o, &v) == ConvertCode::kOk;
}
bool CheckFloat(PyObject* o) {
  float v;
  return AsVal_float(o, &v) == ConvertCode::kOk;
}
bool CheckBool(PyObject* o) {
  bool v;
  return AsVal_bool(o, &v) == ConvertCode::kOk;
}
bool CheckString(PyObject* o) { return AsPtr_std_string(o, nullptr) == ConvertCode::kOk; }
// A proxy of the right type whose object is gone still picks its candidate,
// which then refuses it as destroyed rather than as matching nothing.
bool CheckPtr(PyObject* o, TypeInfo* ty) {
  void* p;
  const ConvertCode rc = ConvertPtrAndOwn(o, &p, ty, 0);
  return rc == ConvertCode::kOk || rc == ConvertCode::kDestroyed;
}
bool CheckVoidPtr(PyObject* o) {
  void* p;
  const ConvertCode rc = ConvertPtrAndOwn(o, &p, nullptr, 0);
  return rc == ConvertCode::kOk || rc == ConvertCode::kDestroyed;
}

}  // namespace pyproxy
