#include "PyFrameLoop.h"

#include "CWorld.h"
#include "PyRuntime.h"

namespace pyframe {

namespace {

bool g_interrupted = false;

// Called at the start of every pass, where no walk over objects is under way.
bool CheckSignals() {
  pyproxy::ReleaseDeferred();
  if (PyErr_CheckSignals() == 0) return true;
  g_interrupted = true;
  return false;
}

class PassHook {
 public:
  PassHook() { CWorld::SetPassHook(CheckSignals); }
  ~PassHook() { CWorld::SetPassHook(nullptr); }
  PassHook(const PassHook&) = delete;
  PassHook& operator=(const PassHook&) = delete;
};

// The registry was emptied: its objects go back to Python, the error kept.
void GiveBackRegistered() {
  PyObject *type, *value, *tb;
  PyErr_Fetch(&type, &value, &tb);
  pyproxy::GiveBackAll(pyproxy::RunnerHolder());
  PyErr_Restore(type, value, tb);
}

}  // namespace

void Run() {
  g_interrupted = false;
  {
    PassHook hook;
    try {
      CWorld::Run();
    } catch (const PyDirectorException&) {
      if (!PyErr_ExceptionMatches(PyExc_KeyboardInterrupt)) throw;
      CWorld::DestroyWorld();
      GiveBackRegistered();
      throw;
    }
  }
  if (!g_interrupted) return;
  GiveBackRegistered();
  throw pyproxy::PythonErrorSet{};
}

}  // namespace pyframe
