// Destruction notices of the world-runner classes and the frame loop's
// per-pass hook.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "CAgent.h"
#include "CEventHandler.h"
#include "CPhysicsAgent.h"
#include "CPhysicsObject.h"
#include "CPhysicsThing.h"
#include "CSimObject.h"
#include "CThing.h"
#include "CWorld.h"
#include "VivarionTestSupport.h"
#include "quarvel/QVSchedule.h"
#include "quarvel/qvlifetime.h"

namespace {

std::vector<const void*>& Notices() {
  static std::vector<const void*> notices;
  return notices;
}

void RecordNotice(const void* p_object) { Notices().push_back(p_object); }

// Installs the recorder for one test and takes it away again.
struct NoticeRecorder {
  NoticeRecorder() {
    Notices().clear();
    quarvel::QVSetDestroyNotice(&RecordNotice);
  }
  ~NoticeRecorder() { quarvel::QVSetDestroyNotice(nullptr); }
};

std::vector<std::string>& Log() {
  static std::vector<std::string> log;
  return log;
}

}  // namespace

// What the listener saw: the address told and the class whose destructor
// was running then (typeid of an object under destruction names that class).
struct Told {
  const void* p_object;
  std::string str_class;
};

std::vector<Told>& ToldSimObjects() {
  static std::vector<Told> told;
  return told;
}

const CSimObject* g_pWatched = nullptr;

// Other objects told meanwhile (the engine object and its points) are no
// simulated objects and are left out.
void RecordSimObject(const void* p_object) {
  if (p_object != g_pWatched) return;
  ToldSimObjects().push_back({p_object, typeid(*g_pWatched).name()});
}

// Each class tells its end first thing in its destructor, so the most-derived
// class is told first and every base after it, all with the one address.
TEST(DestroyNotice, EverySimulatedObjectClassTellsItsEnd) {
  struct Case {
    std::function<CSimObject*()> make;
    std::vector<std::string> classes;
  };
  const std::string sim = typeid(CSimObject).name();
  const std::string physics = typeid(CPhysicsObject).name();
  const Case cases[] = {
      {[] { return new CSimObject(); }, {sim}},
      {[] { return new CAgent(); }, {typeid(CAgent).name(), sim}},
      {[] { return new CThing(); }, {typeid(CThing).name(), sim}},
      {[] { return new CPhysicsObject(); }, {physics, sim}},
      {[] { return new CPhysicsAgent(); }, {typeid(CPhysicsAgent).name(), physics, sim}},
      {[] { return new CPhysicsThing(); }, {typeid(CPhysicsThing).name(), physics, sim}},
  };
  quarvel::QVSetDestroyNotice(&RecordSimObject);
  for (const Case& c : cases) {
    CSimObject* p_object = c.make();
    g_pWatched = p_object;
    ToldSimObjects().clear();
    delete p_object;
    std::vector<std::string> classes;
    for (const Told& told : ToldSimObjects()) {
      EXPECT_EQ(told.p_object, p_object) << told.str_class;
      classes.push_back(told.str_class);
    }
    EXPECT_EQ(classes, c.classes);
  }
  quarvel::QVSetDestroyNotice(nullptr);
}

TEST(DestroyNotice, TheHandlerAndTheWorldHandleTellTheirEnd) {
  NoticeRecorder recorder;
  CEventHandler* p_handler = new CEventHandler();
  delete p_handler;
  CWorld* p_world = new CWorld();
  delete p_world;
  EXPECT_EQ(Notices(), (std::vector<const void*>{p_handler, p_world}));
}

TEST(DestroyNotice, NothingIsToldWithoutAListener) {
  quarvel::QVSetDestroyNotice(nullptr);
  Notices().clear();
  delete new CAgent();
  EXPECT_TRUE(Notices().empty());
}

namespace {

int g_nHookCalls = 0;
int g_nHookStopAt = 0;

bool CountingHook() {
  ++g_nHookCalls;
  Log().push_back("hook");
  return g_nHookCalls < g_nHookStopAt;
}

class LoggedSchedule : public quarvel::QVSchedule {
 public:
  LoggedSchedule() : QVSchedule(0.0, 1.0) {}
  void Execute() override { Log().push_back("schedule"); }
};

}  // namespace

// The hook runs first in every pass; its false answer ends the loop before
// that pass does anything, and the loop tears down as a stop request does.
TEST(PassHook, RunsAtTheStartOfEachPassAndAFalseAnswerStopsTheLoop) {
  vivtest::InitNullWorld();
  Log().clear();
  g_nHookCalls = 0;
  g_nHookStopAt = 3;
  CWorld::SetPassHook(&CountingHook);
  (new LoggedSchedule())->Register();
  vivtest::Stopper* p_stopper =
      vivtest::AddStopper(100, [](int) { Log().push_back("update"); });
  const int n_stopper = p_stopper->GetID();
  CWorld::Run();
  CWorld::SetPassHook(nullptr);
  const std::vector<std::string> expected = {"hook", "schedule", "update", "hook",
                                             "schedule", "update", "hook"};
  EXPECT_EQ(Log(), expected);
  EXPECT_EQ(p_stopper->Passes(), 2);
  EXPECT_EQ(CWorld::GetObject(n_stopper), nullptr);  // torn down
  EXPECT_EQ(CWorld::GetTime(), 2.0);
  delete p_stopper;
}

TEST(PassHook, AFalseAnswerAtTheFirstPassRunsNoPass) {
  vivtest::InitNullWorld();
  Log().clear();
  g_nHookCalls = 0;
  g_nHookStopAt = 1;
  CWorld::SetPassHook(&CountingHook);
  vivtest::Stopper* p_stopper = vivtest::AddStopper(100);
  CWorld::Run();
  CWorld::SetPassHook(nullptr);
  EXPECT_EQ(g_nHookCalls, 1);
  EXPECT_EQ(p_stopper->Passes(), 0);
  EXPECT_EQ(CWorld::GetTime(), 0.0);
  delete p_stopper;
}

TEST(PassHook, ANullHookLeavesTheLoopToItsStopRequest) {
  vivtest::InitNullWorld();
  g_nHookCalls = 0;
  g_nHookStopAt = 1;
  CWorld::SetPassHook(&CountingHook);
  CWorld::SetPassHook(nullptr);
  vivtest::Stopper* p_stopper = vivtest::AddStopper(4);
  CWorld::Run();
  EXPECT_EQ(g_nHookCalls, 0);
  EXPECT_EQ(p_stopper->Passes(), 4);
  delete p_stopper;
}
