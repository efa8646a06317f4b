#include <vector>

#include "ownership/PyRecords.h"

// Releases that wait for a safe point. A destruction notice arrives in the
// middle of native code: Python objects kept alive for the object are
// released later, at the interpreter's next safe point, where whatever
// their release runs cannot meet a half-done walk.

namespace pyproxy {

namespace {

std::vector<PyObject*>& Deferred() {
  static auto* deferred = new std::vector<PyObject*>();
  return *deferred;
}
bool g_release_scheduled = false;

int RunDeferred(void*) {
  g_release_scheduled = false;
  // A release may defer more: those wait for the next safe point.
  std::vector<PyObject*> now;
  now.swap(Deferred());
  for (PyObject* o : now) Py_DECREF(o);
  return 0;
}

}  // namespace

void records::Defer(PyObject* o) {
  if (!o || !Py_IsInitialized()) return;
  Deferred().push_back(o);
  if (!g_release_scheduled && Py_AddPendingCall(RunDeferred, nullptr) == 0) g_release_scheduled = true;
}

void ReleaseDeferred() {
  if (!Deferred().empty()) RunDeferred(nullptr);
}

}  // namespace pyproxy
