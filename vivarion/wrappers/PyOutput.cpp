/*
 * Sends what the library prints to whatever sys.stdout is at that moment, and falls back to C
 * stdout when Python cannot take it. RouteLibraryOutputToPython installs the sink and registers
 * its removal for interpreter exit.
 */
#include "PyOutput.h"

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <cstdio>

#include "quarvel/qvoutput.h"

namespace {

// Python objects may be touched only by a thread holding the GIL; one without it uses C stdio
// instead of waiting for the lock.
bool PythonUsable() { return Py_IsInitialized() && PyGILState_Check(); }

void WriteToPython(const char* data, std::size_t size) {
  if (!PythonUsable()) {
    std::fwrite(data, 1, size, stdout);
    return;
  }
  // A pending error (the library may print while one is being reported)
  // must survive the write.
  PyObject *type, *value, *tb;
  PyErr_Fetch(&type, &value, &tb);
  PyObject* out = PySys_GetObject("stdout");  // borrowed
  bool written = false;
  if (out && out != Py_None) {
    // Bytes that are not valid UTF-8 become lone surrogates instead of making the decoding fail.
    PyObject* text = PyUnicode_DecodeUTF8(data, static_cast<Py_ssize_t>(size), "surrogateescape");
    if (text) {
      PyObject* r = PyObject_CallMethod(out, "write", "O", text);
      written = r != nullptr;
      Py_XDECREF(r);
      Py_DECREF(text);
    }
    PyErr_Clear();
  }
  // Reached also when write raised, so the text is not lost with the cleared error.
  if (!written) std::fwrite(data, 1, size, stdout);
  PyErr_Restore(type, value, tb);
}

void FlushPython() {
  if (!PythonUsable()) {
    std::fflush(stdout);
    return;
  }
  PyObject *type, *value, *tb;
  PyErr_Fetch(&type, &value, &tb);
  PyObject* out = PySys_GetObject("stdout");
  if (out && out != Py_None) {
    PyObject* r = PyObject_CallMethod(out, "flush", nullptr);
    Py_XDECREF(r);
    PyErr_Clear();
  }
  PyErr_Restore(type, value, tb);
}

const quarvel::QVOutputSink kPythonSink{WriteToPython, FlushPython};

// Static destructors may still print after the interpreter is gone.
void RestoreStdio() { quarvel::QVSetOutputSink(nullptr); }

}  // namespace

void RouteLibraryOutputToPython() {
  quarvel::QVSetOutputSink(&kPythonSink);
  Py_AtExit(RestoreStdio);
}
