#include "PyDirectorCall.h"

#include <pthread.h>

#include <algorithm>

#include "quarvel/QVAction.h"

namespace pydirector {

namespace {

[[noreturn]] void Mismatch(pyproxy::ConvertCode code, const char* decl) {
  const std::string text = std::string("in output value of type '") + decl + "'";
  PyDirectorTypeMismatchException::raise(pyproxy::ErrorType(code), text.c_str());
}

template <class T, class F>
T Converted(PyObject* r, const char* decl, F as_val) {
  T v{};
  const pyproxy::ConvertCode rc = as_val(r, &v);
  if (rc != pyproxy::ConvertCode::kOk) Mismatch(rc, decl);
  return v;
}

// The lowest stack address a call into Python may start from on this thread:
// each nesting through the bridge takes native stack that the interpreter's
// recursion limit does not count, so a raised limit would let the nesting
// run off the stack's end. What lies below is left for the innermost
// Python code and the unwinding. Null when the stack is not known.
std::uintptr_t StackFloor() {
  thread_local std::uintptr_t floor = 0;
  thread_local bool known = false;
  if (!known) {
    known = true;
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) == 0) {
      void* low = nullptr;
      std::size_t size = 0;
      if (pthread_attr_getstack(&attr, &low, &size) == 0 && low) {
        const std::size_t reserve = std::clamp<std::size_t>(size / 8, 256 * 1024, 2 * 1024 * 1024);
        if (size > reserve) floor = reinterpret_cast<std::uintptr_t>(low) + reserve;
      }
      pthread_attr_destroy(&attr);
    }
  }
  return floor;
}

bool StackNearlyFull() { return reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0)) < StackFloor(); }

}  // namespace

// Slot 0 is left out because Invoke lends self to it and drops its own reference itself. Once
// released, m_Result is only compared with null, to tell ReleaseArgument whether the call gave a
// result.
Call::~Call() {
  Py_XDECREF(m_Result);
  for (std::size_t i = m_Count; i > 0; --i) {
    if (m_Reusable[i]) {
      pyproxy::ReleaseArgument(m_Args[i], m_Epoch, m_Result != nullptr);
    } else {
      Py_XDECREF(m_Args[i]);
    }
  }
}

void Call::Arg(PyObject* value) {
  // Arguments fill slots 1 to 8; a ninth is released here and only sets the flag, so the failure
  // surfaces in Invoke. A null value is stored and counted like the others, for Invoke to find.
  if (m_Count == kMaxArgs) {
    Py_XDECREF(value);
    m_Overflow = true;
    return;
  }
  ++m_Count;
  m_Args[m_Count] = value;
  m_Reusable[m_Count] = false;
}

void Call::Object(PyObject* value) {
  Arg(value);
  // After an overflow m_Count still names the eighth argument, whose flag must stay as it was.
  if (!m_Overflow) m_Reusable[m_Count] = true;
}

PyObject* Call::Invoke() {
  PyObject* self = m_Director.py_get_self();
  if (!self) {
    // "unitialized": spelled as scripts have always seen it.
    const std::string text = std::string("'self' unitialized, maybe you forgot to call ") + m_Class + ".__init__.";
    PyDirectorException::raise(text.c_str());
  }
  if (m_Overflow) {
    const std::string text = std::string("too many arguments for '") + m_Class + "." + m_Op + "'";
    PyDirectorException::raise(text.c_str());
  }
  bool converted = true;
  for (std::size_t i = 1; i <= m_Count; ++i) converted = converted && m_Args[i];
  if (converted && StackNearlyFull()) {
    PyErr_SetString(PyExc_RecursionError, "maximum recursion depth exceeded while calling a Python object");
    converted = false;
  }
  if (converted) {
    // Looked up at every call: whatever the object has under that name now.
    if (PyObject* name = m_Name ? Py_NewRef(m_Name) : PyUnicode_FromString(m_Op)) {
      // Held like a bound method would hold it, for the whole call.
      Py_INCREF(self);
      m_Args[0] = self;
      m_Result = PyObject_VectorcallMethod(name, m_Args, 1 + m_Count, nullptr);
      Py_DECREF(self);
      Py_DECREF(name);
    }
  }
  if (!m_Result) {
    const std::string text = std::string("Error detected when calling '") + m_Class + "." + m_Op + "'";
    PyDirectorMethodException::raise(text.c_str());
  }
  return m_Result;
}

PyObject* MethodName(const char* op) {
  PyObject* name = PyUnicode_InternFromString(op);
  if (!name) PyErr_Clear();  // each call makes its own then
  return name;
}

void PureVirtual(const char* declaration) { PyDirectorPureVirtualException::raise(declaration); }

int ResultInt(PyObject* r, const char* decl) { return Converted<int>(r, decl, pyproxy::AsVal_int); }

unsigned int ResultUInt(PyObject* r, const char* decl) {
  return Converted<unsigned int>(r, decl, pyproxy::AsVal_unsigned_int);
}

bool ResultBool(PyObject* r, const char* decl) { return Converted<bool>(r, decl, pyproxy::AsVal_bool); }

float ResultFloat(PyObject* r, const char* decl) { return Converted<float>(r, decl, pyproxy::AsVal_float); }

double ResultDouble(PyObject* r, const char* decl) { return Converted<double>(r, decl, pyproxy::AsVal_double); }

std::string ResultString(PyObject* r, const char* decl) {
  std::string v;
  bool is_none = false;
  const pyproxy::ConvertCode rc = pyproxy::AsPtr_std_string(r, &v, &is_none);
  // None is refused even where the conversion accepts it, and a failure is reported as kType
  // whatever rc says.
  if (rc != pyproxy::ConvertCode::kOk || is_none) Mismatch(pyproxy::ConvertCode::kType, decl);
  return v;
}

void* ResultObject(const PyDirector& director, PyObject* r, pyproxy::TypeInfo* ty, const char* decl,
                   bool reference, bool* taken) {
  void* p = nullptr;
  int own = 0;
  const pyproxy::ConvertCode rc = pyproxy::ConvertPtrAndOwn(r, &p, ty, pyproxy::CONVERT_DISOWN, &own);
  if (rc != pyproxy::ConvertCode::kOk) Mismatch(rc, decl);
  if (!p && reference) {
    const std::string text = std::string("invalid null reference in output value of type '") + decl + "'";
    PyDirectorTypeMismatchException::raise(PyExc_ValueError, text.c_str());
  }
  // The proxy has just given up its ownership, so the director must record the object; one the
  // proxy did not own passes through unrecorded.
  if (p && own) director.py_acquire_ownership_obj(p, own);
  if (taken) *taken = p && own;
  return p;
}

// Without CONVERT_DISOWN the proxy keeps its container, so the pointer is borrowed from r;
// ResultCopy copies from it at once.
void* ResultContainer(PyObject* r, pyproxy::TypeInfo* ty, const char* decl) {
  if (r == Py_None) return nullptr;
  void* p = nullptr;
  const pyproxy::ConvertCode rc = pyproxy::ConvertPtrAndOwn(r, &p, ty, 0);
  if (rc != pyproxy::ConvertCode::kOk) Mismatch(rc, decl);
  return p;
}

std::list<quarvel::QVAction*> ResultActions(PyObject* r, pyproxy::TypeInfo* list_ty, pyproxy::TypeInfo* action_ty,
                                            const char* decl) {
  if (r == Py_None) return {};
  if (pyproxy::ActionListCopy* copy = pyproxy::FindActionListCopy(r, list_ty)) {
    // The agent destroys the actions it does not own: the list no longer may.
    copy->owns_actions = false;
    return pyproxy::LiveActions(*copy);
  }
  void* p = nullptr;
  const pyproxy::ConvertCode rc = pyproxy::ConvertPtrAndOwn(r, &p, list_ty, 0);
  if (rc == pyproxy::ConvertCode::kOk) return *static_cast<std::list<quarvel::QVAction*>*>(p);
  // A destroyed proxy must not be retried as a sequence, and strings are sequences but not of
  // actions.
  if (rc == pyproxy::ConvertCode::kDestroyed || PyUnicode_Check(r) || PyBytes_Check(r)) Mismatch(rc, decl);
  PyObject* seq = PySequence_Fast(r, "");
  if (!seq) {
    PyErr_Clear();
    Mismatch(pyproxy::ConvertCode::kNoProxy, decl);
  }
  struct Release {
    PyObject* o;
    ~Release() { Py_DECREF(o); }
  } release{seq};
  std::list<quarvel::QVAction*> actions;
  const Py_ssize_t n = PySequence_Fast_GET_SIZE(seq);
  PyObject** items = PySequence_Fast_ITEMS(seq);
  for (Py_ssize_t i = 0; i < n; ++i) {
    void* a = nullptr;
    const pyproxy::ConvertCode code = pyproxy::ConvertPtrAndOwn(items[i], &a, action_ty, 0);
    if (code != pyproxy::ConvertCode::kOk) Mismatch(code, decl);
    if (!a) continue;
    auto* action = static_cast<quarvel::QVAction*>(a);
    // The agent destroys what it does not own: never what another owner
    // holds, whatever a script made of the action's flag.
    if (!action->IsOwnedByAgent() && pyproxy::IsHeldByAnother(pyproxy::LiveKey(action), pyproxy::ThoughtHolder())) {
      const std::string text = std::string("in output value of type '") + decl +
                               "' (an action in it belongs to another native owner)";
      PyDirectorTypeMismatchException::raise(PyExc_ValueError, text.c_str());
    }
    actions.push_back(action);
  }
  // Every item converted: only now is anything handed over.
  auto it = actions.begin();
  // Nulls were left out of actions, so None must not advance the iterator: [a, None, b] gives
  // actions {a, b}, and this loop pairs a with item 0 and b with item 2.
  for (Py_ssize_t i = 0; i < n; ++i) {
    if (items[i] == Py_None) continue;
    quarvel::QVAction* a = *it++;
    if (!a->IsOwnedByAgent()) pyproxy::TakeOver(items[i], a, pyproxy::ThoughtHolder());
  }
  return actions;
}

}  // namespace pydirector
