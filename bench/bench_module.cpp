// The cost of a call into the module _quarvel beside a bare C function of
// the same arity that converts nothing, both called from C like the
// interpreter calls them. The ratio is the price of the module's argument
// conversion, dispatch and result wrapping.
//
// And one engine step of a world built from Python (grid brains whose
// action is a Python class: each thought clones it, runs the copy and
// destroys it) beside the same world built natively in this program's own
// engine: the price of the Python actions and of the module's bookkeeping
// of every object's end.
//
// And an agent's brain replaced again and again, beside none or many other
// live brains built from Python, beside the same loop native: the cost of a
// hand-over must not grow with the objects it does not touch.
//
// And the vision of one engine step over agents built from Python (plain
// agents, a subclass that overrides nothing, a subclass overriding GetX)
// beside the same scene built natively in this program's own engine, which
// takes the native fast path: two scenes, "all" (every agent sees every
// other) and "cone" (everyone in range, the field of view decides). Each
// counts N * N vision checks per step.

#define PY_SSIZE_T_CLEAN
#include <Python.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "PyRuntime.h"
#include "quarvel/QVAgent.h"
#include "quarvel/QVPerception.h"
#include "quarvel/QVWorld.h"
#include "quarvel/nodeloom/QVNLAction.h"
#include "quarvel/nodeloom/QVNLComponentAction.h"
#include "quarvel/nodeloom/QVNLComponentNot.h"
#include "quarvel/nodeloom/QVNLGrid.h"
#include "quarvel/nodeloom/QVNodeloom.h"
#include "quarvel/qvrandom.h"

namespace {

PyObject* bare1(PyObject*, PyObject* args) {
  PyObject* o1;
  if (!PyArg_ParseTuple(args, "O:bare1", &o1)) return nullptr;
  return PyFloat_FromDouble(0.0);
}

PyObject* bare4(PyObject*, PyObject* args) {
  PyObject *o1, *o2, *o3, *o4;
  if (!PyArg_ParseTuple(args, "OOOO:bare4", &o1, &o2, &o3, &o4)) return nullptr;
  Py_RETURN_NONE;
}

PyMethodDef g_bare_methods[] = {
    {"bare1", bare1, METH_VARARGS, nullptr},
    {"bare4", bare4, METH_VARARGS, nullptr},
    {nullptr, nullptr, 0, nullptr},
};
PyModuleDef g_bare_def = {PyModuleDef_HEAD_INIT, "_bench_bare", nullptr, -1, g_bare_methods,
                          nullptr, nullptr, nullptr, nullptr};
PyObject* InitBare() { return PyModule_Create(&g_bare_def); }

PyObject* g_quarvel = nullptr;
PyObject* g_bare = nullptr;
PyObject* g_object = nullptr;  // a QVObject proxy
PyObject* g_world = nullptr;   // the engine world's proxy

PyObject* Attr(PyObject* module, const char* name) {
  PyObject* f = PyObject_GetAttrString(module, name);
  if (!f) {
    PyErr_Print();
    std::abort();
  }
  return f;
}

// Calls fn with args until the benchmark has its time; a call that runs a
// loop of `batch` calls in Python counts as that many.
void Call(benchmark::State& state, PyObject* fn, PyObject* args, benchmark::IterationCount batch = 1) {
  while (state.KeepRunningBatch(batch)) {
    PyObject* r = PyObject_Call(fn, args, nullptr);
    if (!r) {
      PyErr_Print();
      state.SkipWithError("call failed");
      break;
    }
    Py_DECREF(r);
  }
  Py_DECREF(args);
  Py_DECREF(fn);
}

void BM_Module_QVObject_GetX(benchmark::State& state) {
  Call(state, Attr(g_quarvel, "QVObject_GetX"), PyTuple_Pack(1, g_object));
}
void BM_Bare_Arity1_GetX(benchmark::State& state) { Call(state, Attr(g_bare, "bare1"), PyTuple_Pack(1, g_object)); }

// SetPosition's arguments, the same for the module and the bare function.
void CallWithPosition(benchmark::State& state, PyObject* fn) {
  PyObject* x = PyFloat_FromDouble(1.0);
  PyObject* y = PyFloat_FromDouble(2.0);
  PyObject* z = PyLong_FromLong(3);
  Call(state, fn, PyTuple_Pack(4, g_object, x, y, z));
  Py_DECREF(x);
  Py_DECREF(y);
  Py_DECREF(z);
}

void BM_Module_QVObject_SetPosition(benchmark::State& state) {
  CallWithPosition(state, Attr(g_quarvel, "QVObject_SetPosition"));
}
void BM_Bare_Arity4_SetPosition(benchmark::State& state) { CallWithPosition(state, Attr(g_bare, "bare4")); }

void BM_Module_QVWorld_GetTime(benchmark::State& state) {
  Call(state, Attr(g_quarvel, "QVWorld_GetTime"), PyTuple_Pack(1, g_world));
}
void BM_Bare_Arity1_GetTime(benchmark::State& state) { Call(state, Attr(g_bare, "bare1"), PyTuple_Pack(1, g_world)); }

// A new instance of the Python class QVObject, or null (the benchmark skipped).
PyObject* ScriptObject(benchmark::State& state) {
  PyObject* quarvel = PyImport_ImportModule("quarvel");
  if (!quarvel) {
    PyErr_Print();
    state.SkipWithError("no quarvel module");
    return nullptr;
  }
  PyObject* cls = Attr(quarvel, "QVObject");
  PyObject* obj = PyObject_CallNoArgs(cls);
  Py_DECREF(cls);
  Py_DECREF(quarvel);
  return obj;
}

// Through the Python class, as a script calls it: attribute lookup, the
// method and the proxy found in "this".
void BM_Script_QVObject_GetX(benchmark::State& state) {
  PyObject* obj = ScriptObject(state);
  if (!obj) return;
  Call(state, Attr(obj, "GetX"), PyTuple_New(0));
  Py_DECREF(obj);
}

// The script's call and the bare call made from Python code, as a script
// makes them: a loop in Python runs a batch of calls, so both include the
// loop's own step.
constexpr benchmark::IterationCount kBatch = 1000;
const char* const kLoops = R"(
def method_calls(o, n):
    for _ in range(n):
        o.GetX()

def bare_calls(f, o, n):
    for _ in range(n):
        f(o)
)";

PyObject* Loop(const char* name) {
  PyObject* globals = PyDict_New();
  PyDict_SetItemString(globals, "__builtins__", PyEval_GetBuiltins());
  PyObject* r = PyRun_String(kLoops, Py_file_input, globals, globals);
  if (!r) {
    PyErr_Print();
    std::abort();
  }
  Py_DECREF(r);
  PyObject* loop = PyDict_GetItemString(globals, name);
  Py_INCREF(loop);
  Py_DECREF(globals);
  return loop;
}

void BM_FromPython_QVObject_GetX(benchmark::State& state) {
  PyObject* obj = ScriptObject(state);
  if (!obj) return;
  PyObject* n = PyLong_FromLongLong(kBatch);
  Call(state, Loop("method_calls"), PyTuple_Pack(2, obj, n), kBatch);
  Py_DECREF(n);
  Py_DECREF(obj);
}

void BM_FromPython_Bare_Arity1_GetX(benchmark::State& state) {
  PyObject* bare = Attr(g_bare, "bare1");
  PyObject* n = PyLong_FromLongLong(kBatch);
  Call(state, Loop("bare_calls"), PyTuple_Pack(3, bare, g_object, n), kBatch);
  Py_DECREF(n);
  Py_DECREF(bare);
}

// ---- a Python override called by native code -------------------------------

// An agent with one Python perception, as a script sets it up; the agent's
// thought calls the perception's Update with the agent's interface.
const char kOverrideWorld[] = R"(
import quarvel

class Sense(quarvel.QVPerception):
    def Update(self, agent):
        pass

agent = quarvel.QVAgent(30000)
agent.Init()
sense = Sense()
agent.AddPerception(sense)
)";

struct OverrideWorld {
  PyObject* globals = nullptr;
  quarvel::QVAgent* agent = nullptr;
  quarvel::QVPerception* perception = nullptr;

  explicit OverrideWorld(benchmark::State& state) {
    globals = PyDict_New();
    PyDict_SetItemString(globals, "__builtins__", PyEval_GetBuiltins());
    PyObject* done = PyRun_String(kOverrideWorld, Py_file_input, globals, globals);
    if (!done) {
      PyErr_Print();
      state.SkipWithError("world not built");
      return;
    }
    Py_DECREF(done);
    // The module has its own copy of the engine: the objects are reached
    // through the pointers their proxies carry.
    agent = static_cast<quarvel::QVAgent*>(Native(Global("agent")));
    perception = static_cast<quarvel::QVPerception*>(Native(Global("sense")));
    if (!agent || !perception) state.SkipWithError("no perception");
  }
  ~OverrideWorld() {
    PyObject* r = PyRun_String("quarvel.QVWorld.GetInstance().RemoveAgent(30000)\n", Py_file_input, globals, globals);
    if (!r) PyErr_Print();
    Py_XDECREF(r);
    Py_XDECREF(globals);
  }
  PyObject* Global(const char* name) const { return PyDict_GetItemString(globals, name); }
  static void* Native(PyObject* obj) {
    PyObject* proxy = obj ? PyObject_GetAttrString(obj, "this") : nullptr;
    if (!proxy) return nullptr;
    void* p = reinterpret_cast<pyproxy::PyProxyObject*>(proxy)->ptr;
    Py_DECREF(proxy);
    return p;
  }
};

// The bridge: native code calls the perception's Update, which reaches the
// script's method with a new object for the agent's interface.
void BM_Bridge_PerceptionUpdate(benchmark::State& state) {
  OverrideWorld world(state);
  if (!world.perception) return;
  quarvel::QVAgentInterface& agent = *world.agent;
  for (auto _ : state) world.perception->Update(agent);
}

// The anchor: C calls the same method through the C API, with an object
// made once as its argument.
void BM_CApi_PerceptionUpdate(benchmark::State& state) {
  OverrideWorld world(state);
  if (!world.perception) return;
  PyObject* self = world.Global("sense");
  PyObject* arg = world.Global("agent");
  PyObject* name = PyUnicode_InternFromString("Update");
  for (auto _ : state) {
    PyObject* r = PyObject_CallMethodOneArg(self, name, arg);
    if (!r) {
      PyErr_Print();
      state.SkipWithError("call failed");
      break;
    }
    Py_DECREF(r);
  }
  Py_DECREF(name);
}

// The same calls made by the agent's thought, which has nothing else to do.
void BM_Bridge_PerceptionUpdate_InThink(benchmark::State& state) {
  OverrideWorld world(state);
  if (!world.perception) return;
  for (auto _ : state) world.agent->Think();
}

// ---- one engine step ------------------------------------------------------

constexpr int kStepAgents = 100;

// The world for Python: agents seeing each other, each brain a NOT cell
// (which fires on nothing) wired to the cell of the agent's Python action.
const char kStepWorld[] = R"(
import _quarvel as q, quarvel

# Handed over as older scripts do it, so the same world runs on every version.
def mine(obj, kind=None):
    obj.this.disown()
    if kind:
        getattr(q, "disown_" + kind)(obj)
    return obj

class Step(quarvel.QVNLAction):
    def Clone(self):
        c = Step()
        c.CloneAction(self)
        return mine(c, "QVNLAction")
    def OnExecute(self, agent):
        pass

world = quarvel.QVWorld.GetInstance()
world.SetRealTime(False)
world.SetThinkProbability(100)
agents = []
for i in range(COUNT):
    a = mine(quarvel.QVAgent(10000 + i))
    a.SetPosition(i % 10, i // 10, 0)
    a.SetVisionRange(1000.0)
    a.SetVisionAngle(360.0)
    act = mine(Step(), "QVNLAction")
    a.AddAction(act)
    brain = mine(quarvel.QVNodeloom())
    grid = mine(quarvel.QVNLGrid())
    grid.GenerateEmpty(1, 2, 1)
    grid.AddComponent(mine(quarvel.QVNLComponentNot()), 1, 0)
    cell = mine(quarvel.QVNLComponentAction())
    cell.Init(act)
    grid.AddComponent(cell, 2, 0)
    grid.AddConnection(1, 0, 2, 0, 1.0, 0)
    brain.SetGrid(grid)
    a.SetBrain(brain)
    a.Init()
    agents.append(a)
step = world.ProcessAgents
)";

class NativeStep : public quarvel::QVNLAction {
 public:
  quarvel::QVNLAction* Clone() override {
    auto* c = new NativeStep();
    c->CloneAction(this);
    return c;
  }
};

// A script's globals: the builtins and nothing else yet.
PyObject* ScriptGlobals() {
  PyObject* globals = PyDict_New();
  PyDict_SetItemString(globals, "__builtins__", PyEval_GetBuiltins());
  return globals;
}

void SetGlobal(PyObject* globals, const char* name, PyObject* value) {
  PyDict_SetItemString(globals, name, value);
  Py_DECREF(value);
}

// Builds the world of the script `code` in `globals` (taken), times its
// `step` and removes its `agents`; false when the world was not built.
bool TimeScriptStep(benchmark::State& state, const char* code, PyObject* globals) {
  PyObject* done = PyRun_String(code, Py_file_input, globals, globals);
  if (!done) {
    PyErr_Print();
    state.SkipWithError("world not built");
    Py_DECREF(globals);
    return false;
  }
  Py_DECREF(done);
  PyObject* step = PyDict_GetItemString(globals, "step");
  Py_INCREF(step);
  Call(state, step, PyTuple_New(0));
  PyObject* r = PyRun_String("for a in agents: world.RemoveAgent(a.GetID())\n", Py_file_input, globals, globals);
  if (!r) PyErr_Print();
  Py_XDECREF(r);
  Py_DECREF(globals);
  return true;
}

void BM_Module_EngineStep(benchmark::State& state) {
  PyObject* globals = ScriptGlobals();
  SetGlobal(globals, "COUNT", PyLong_FromLong(kStepAgents));
  if (TimeScriptStep(state, kStepWorld, globals)) state.SetItemsProcessed(state.iterations() * kStepAgents);
}

void BM_Native_EngineStep(benchmark::State& state) {
  quarvel::QVWorld* world = quarvel::QVWorld::GetInstance();
  world->SetRealTime(false);
  world->SetThinkProbability(100);
  for (int i = 0; i < kStepAgents; ++i) {
    auto* a = new quarvel::QVAgent(10000 + i);
    a->SetPosition(static_cast<float>(i % 10), static_cast<float>(i / 10), 0.0f);
    a->SetVisionRange(1000.0f);
    a->SetVisionAngle(360.0f);
    auto* act = new NativeStep();
    a->AddAction(*act);
    auto* grid = new quarvel::QVNLGrid();
    grid->GenerateEmpty(1, 2, 1);
    grid->AddComponent(new quarvel::QVNLComponentNot(), 1, 0);
    auto* cell = new quarvel::QVNLComponentAction();
    cell->Init(act);
    grid->AddComponent(cell, 2, 0);
    grid->AddConnection(1, 0, 2, 0, 1.0f, 0);
    auto* brain = new quarvel::QVNodeloom();
    brain->SetGrid(grid);
    a->SetBrain(brain);
    a->Init();
  }
  for (auto _ : state) world->ProcessAgents();
  state.SetItemsProcessed(state.iterations() * kStepAgents);
  for (int i = 0; i < kStepAgents; ++i) world->RemoveAgent(10000 + i);
}


// ---- vision of one engine step ---------------------------------------------

enum Scene { kAll, kCone };

struct Placement {
  float x, y, z, xrot, yrot, zrot;
};

struct SceneSettings {
  float range, angle, reach;
};

SceneSettings SettingsOf(Scene scene) {
  // The cone scene's cube has a diagonal (27.7) below the range.
  return scene == kAll ? SceneSettings{1000.0f, 360.0f, 10.0f} : SceneSettings{30.0f, 90.0f, 5.0f};
}

float Uniform(float side) { return quarvel::RandomProbability() * side; }
float Degrees() { return quarvel::RandomProbability() * 360.0f; }

// The same placements for both engines, from this program's generator.
std::vector<Placement> Placements(Scene scene, int count) {
  quarvel::QVSRand(1);
  std::vector<Placement> out;
  for (int i = 0; i < count; ++i) {
    if (scene == kAll) {
      const auto x = static_cast<float>(quarvel::QVRand() % 100);
      const auto y = static_cast<float>(quarvel::QVRand() % 100);
      const auto z = static_cast<float>(quarvel::QVRand() % 100);
      out.push_back({x, y, z, 0.0f, static_cast<float>(quarvel::QVRand() % 360), 0.0f});
    } else {
      const float x = Uniform(16.0f), y = Uniform(16.0f), z = Uniform(16.0f);
      const float xrot = Degrees(), yrot = Degrees(), zrot = Degrees();
      out.push_back({x, y, z, xrot, yrot, zrot});
    }
  }
  return out;
}

constexpr int kFirstSeer = 20000;

void CountChecks(benchmark::State& state, int count) {
  state.counters["ns_per_check"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * count * count,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Agents of the kind KIND (a class of the script below) at the placements,
// no brain: each thought is the vision update alone.
const char kSeerWorld[] = R"(
import quarvel

class Subclass(quarvel.QVAgent):
    pass

class OverridesGetX(quarvel.QVAgent):
    def GetX(self):
        return quarvel.QVAgent.GetX(self)

kind = {"plain": quarvel.QVAgent, "subclass": Subclass, "getx": OverridesGetX}[KIND]
world = quarvel.QVWorld.GetInstance()
world.SetRealTime(False)
world.SetThinkProbability(100)
agents = []
for i, (x, y, z, xrot, yrot, zrot) in enumerate(PLACES):
    a = kind(FIRST + i)
    a.SetPosition(x, y, z)
    a.SetRotation(xrot, yrot, zrot)
    a.SetVisionRange(RANGE)
    a.SetVisionAngle(ANGLE)
    a.SetReach(REACH)
    a.Init()
    agents.append(a)
step = world.ProcessAgents
step()
)";

void ModuleVision(benchmark::State& state, const char* kind) {
  const auto scene = static_cast<Scene>(state.range(0));
  const int count = static_cast<int>(state.range(1));
  const SceneSettings s = SettingsOf(scene);
  PyObject* places = PyList_New(0);
  for (const Placement& p : Placements(scene, count)) {
    PyObject* t = Py_BuildValue("(dddddd)", p.x, p.y, p.z, p.xrot, p.yrot, p.zrot);
    PyList_Append(places, t);
    Py_DECREF(t);
  }
  PyObject* globals = ScriptGlobals();
  SetGlobal(globals, "PLACES", places);
  SetGlobal(globals, "KIND", PyUnicode_FromString(kind));
  SetGlobal(globals, "FIRST", PyLong_FromLong(kFirstSeer));
  SetGlobal(globals, "RANGE", PyFloat_FromDouble(s.range));
  SetGlobal(globals, "ANGLE", PyFloat_FromDouble(s.angle));
  SetGlobal(globals, "REACH", PyFloat_FromDouble(s.reach));
  if (TimeScriptStep(state, kSeerWorld, globals)) CountChecks(state, count);
}

void BM_Module_Vision_Plain(benchmark::State& state) { ModuleVision(state, "plain"); }
void BM_Module_Vision_Subclass(benchmark::State& state) { ModuleVision(state, "subclass"); }
void BM_Module_Vision_OverridesGetX(benchmark::State& state) { ModuleVision(state, "getx"); }

// The anchor: the same scene built natively, plain agents on the fast path.
void BM_Native_Vision(benchmark::State& state) {
  const auto scene = static_cast<Scene>(state.range(0));
  const int count = static_cast<int>(state.range(1));
  const SceneSettings s = SettingsOf(scene);
  quarvel::QVWorld* world = quarvel::QVWorld::GetInstance();
  world->SetRealTime(false);
  world->SetThinkProbability(100);
  const std::vector<Placement> places = Placements(scene, count);
  for (int i = 0; i < count; ++i) {
    const Placement& p = places[static_cast<std::size_t>(i)];
    auto* a = new quarvel::QVAgent(kFirstSeer + i);
    a->SetPosition(p.x, p.y, p.z);
    a->SetRotation(p.xrot, p.yrot, p.zrot);
    a->SetVisionRange(s.range);
    a->SetVisionAngle(s.angle);
    a->SetReach(s.reach);
    a->Init();
  }
  world->ProcessAgents();
  for (auto _ : state) world->ProcessAgents();
  CountChecks(state, count);
  for (int i = 0; i < count; ++i) world->RemoveAgent(kFirstSeer + i);
}

// ---- handing over beside many unrelated objects ------------------------------

// The script's loop: each pass gives the agent a new brain holding a grid,
// which replaces (and frees) the one before; UNRELATED other brains, each
// holding a grid, stay alive beside it the whole time.
const char kReplaceBrains[] = R"(
import quarvel

def new_brain():
    b = quarvel.QVNodeloom.Create(1)
    b.SetGrid(quarvel.QVNLGrid.Create())
    return b

unrelated = [new_brain() for _ in range(UNRELATED)]
agent = quarvel.QVAgent(20000)

def replace(n):
    for _ in range(n):
        agent.SetBrain(new_brain())
)";

void BM_Module_SetBrain_BesideUnrelated(benchmark::State& state) {
  PyObject* globals = PyDict_New();
  PyDict_SetItemString(globals, "__builtins__", PyEval_GetBuiltins());
  SetGlobal(globals, "UNRELATED", PyLong_FromLongLong(state.range(0)));
  PyObject* done = PyRun_String(kReplaceBrains, Py_file_input, globals, globals);
  if (!done) {
    PyErr_Print();
    state.SkipWithError("brains not built");
    Py_DECREF(globals);
    return;
  }
  Py_DECREF(done);
  PyObject* replace = PyDict_GetItemString(globals, "replace");
  Py_INCREF(replace);
  PyObject* n = PyLong_FromLongLong(kBatch);
  Call(state, replace, PyTuple_Pack(1, n), kBatch);
  Py_DECREF(n);
  Py_DECREF(globals);
}

// The anchor: the same loop in this program's own engine, where no record of
// other objects exists to be walked.
void BM_Native_SetBrain_BesideUnrelated(benchmark::State& state) {
  auto new_brain = [] {
    auto* b = quarvel::QVNodeloom::Create(1);
    b->SetGrid(quarvel::QVNLGrid::Create());
    return b;
  };
  std::vector<quarvel::QVNodeloom*> unrelated;
  for (benchmark::IterationCount i = 0; i < state.range(0); ++i) unrelated.push_back(new_brain());
  quarvel::QVAgent agent(20000);
  for (auto _ : state) agent.SetBrain(new_brain());
  for (quarvel::QVNodeloom* b : unrelated) delete b;
}

BENCHMARK(BM_Module_QVObject_GetX);
BENCHMARK(BM_Bare_Arity1_GetX);
BENCHMARK(BM_Module_QVObject_SetPosition);
BENCHMARK(BM_Bare_Arity4_SetPosition);
BENCHMARK(BM_Module_QVWorld_GetTime);
BENCHMARK(BM_Bare_Arity1_GetTime);
BENCHMARK(BM_Script_QVObject_GetX);
BENCHMARK(BM_FromPython_QVObject_GetX);
BENCHMARK(BM_FromPython_Bare_Arity1_GetX);
BENCHMARK(BM_Bridge_PerceptionUpdate);
BENCHMARK(BM_CApi_PerceptionUpdate);
BENCHMARK(BM_Bridge_PerceptionUpdate_InThink);
BENCHMARK(BM_Module_EngineStep)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Native_EngineStep)->Unit(benchmark::kMillisecond);
// Scene (0 all, 1 cone), agents. Overridden queries cost a Python call per
// object seen: that row runs the smaller scenes only.
BENCHMARK(BM_Native_Vision)->ArgsProduct({{kAll, kCone}, {1000, 10000}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Module_Vision_Plain)->ArgsProduct({{kAll, kCone}, {1000, 10000}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Module_Vision_Subclass)->ArgsProduct({{kAll, kCone}, {1000}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Module_Vision_OverridesGetX)->ArgsProduct({{kAll, kCone}, {1000}})->Unit(benchmark::kMillisecond);
// Unrelated live brains: none, or as many as an evolution's population keeps.
BENCHMARK(BM_Native_SetBrain_BesideUnrelated)->Arg(0)->Arg(20000);
BENCHMARK(BM_Module_SetBrain_BesideUnrelated)->Arg(0)->Arg(20000);

}  // namespace

int main(int argc, char** argv) {
  PyImport_AppendInittab("_bench_bare", InitBare);
  Py_InitializeEx(0);
  PyObject* sys_path = PySys_GetObject("path");
  PyObject* dir = PyUnicode_FromString(QUARVEL_PYTHON_DIR);
  PyList_Insert(sys_path, 0, dir);
  Py_DECREF(dir);
  g_quarvel = PyImport_ImportModule("_quarvel");
  g_bare = PyImport_ImportModule("_bench_bare");
  if (!g_quarvel || !g_bare) {
    PyErr_Print();
    return 1;
  }
  PyObject* new_object = Attr(g_quarvel, "new_QVObject");
  g_object = PyObject_CallOneArg(new_object, Py_None);
  PyObject* get_instance = Attr(g_quarvel, "QVWorld_GetInstance");
  g_world = PyObject_CallNoArgs(get_instance);
  Py_DECREF(new_object);
  Py_DECREF(get_instance);
  if (!g_object || !g_world) {
    PyErr_Print();
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  Py_DECREF(g_object);
  Py_DECREF(g_world);
  Py_FinalizeEx();
  return 0;
}
