#ifndef QUARVEL_PYFLATMETHOD_H
#define QUARVEL_PYFLATMETHOD_H

#define PY_SSIZE_T_CLEAN
#include <Python.h>

// A method of quarvel.py's classes (its type lives in the module
// _quarvel_methods): one flat function of _quarvel presented as a method.
// _quarvel reads which flat function a class's method calls.
struct PyFlatMethod {
  PyObject_HEAD
  PyObject* plain;  // the Python function: name, documentation, signature
  PyObject* flat;   // the flat function, a METH_FASTCALL built-in
  _PyCFunctionFast call;
  PyObject* flat_self;
  vectorcallfunc vectorcall;
};

#endif
