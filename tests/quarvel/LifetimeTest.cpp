/*
 * Checks that destroyed engine objects report their addresses to one process-wide callback, the
 * object itself before its parts. A test builds its objects, opens a NoticeLog, destroys something
 * and compares the recorded addresses with those it noted beforehand. The record is one static
 * list shared by all logs, so two must not be open at once: opening the second empties the list,
 * and closing either removes the callback.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "EngineFixtures.h"
#include "quarvel/QVAgent.h"
#include "quarvel/QVOS.h"
#include "quarvel/QVPoint.h"
#include "quarvel/QVThing.h"
#include "quarvel/QVWorld.h"
#include "quarvel/features/QVFeatureBoolean.h"
#include "quarvel/features/QVFeatureNumber.h"
#include "quarvel/qvlifetime.h"
#include "quarvel/schedules/QVScheduleScriptable.h"

using namespace quarvel;
using namespace quarvel_test;

namespace {

// Every address told, in order, while it lives.
class NoticeLog {
 public:
  NoticeLog() {
    Told().clear();
    QVSetDestroyNotice(&Record);
  }
  ~NoticeLog() { QVSetDestroyNotice(nullptr); }
  NoticeLog(const NoticeLog&) = delete;
  NoticeLog& operator=(const NoticeLog&) = delete;

  const std::vector<const void*>& All() const { return Told(); }
  bool Saw(const void* p) const { return std::find(Told().begin(), Told().end(), p) != Told().end(); }
  void Clear() { Told().clear(); }

 private:
  // Record is handed over as a plain function pointer and gets no this, so the list has to be
  // static. It outlives each log, which is why the constructor empties it.
  static std::vector<const void*>& Told() {
    static std::vector<const void*> told;
    return told;
  }
  static void Record(const void* p) { Told().push_back(p); }
};

QVWorld& World() { return *QVWorld::GetInstance(); }

// An object and how its owner destroys it: through the base it is held by.
using Built = std::pair<const void*, std::function<void()>>;
// The address kept is that of the Base part, and delete goes through Base, so a row such as
// Own<QVObject>(new QVAgent(7)) relies on a virtual destructor and on the first told address being
// equal to the QVObject one.
template <class Base>
Built Own(Base* p) {
  return {p, [p] { delete p; }};
}

}  // namespace

TEST(DestroyNotice, EachClassTellsItsCompleteAddressFirst) {
  HookLog hooks;
  std::vector<std::string> names;
  struct Row {
    const char* what;
    std::function<Built()> make;
  };
  const Row rows[] = {
      {"QVPoint", [] { return Own(new QVPoint(1, 2, 3)); }},
      {"QVOS", [] { return Own(new QVOS()); }},
      {"QVObject", [] { return Own(new QVObject(7)); }},
      {"QVThing", [] { return Own<QVObject>(new QVThing(7)); }},
      {"QVAgent", [] { return Own<QVObject>(new QVAgent(7)); }},
      {"QVFeatureNumber", [] { return Own<QVFeature>(new QVFeatureNumber()); }},
      {"QVFeatureBoolean", [] { return Own<QVFeature>(new QVFeatureBoolean()); }},
      {"QVAction", [&] { return Own<QVAction>(new TestAction(hooks, "a")); }},
      {"QVPerception", [] { return Own<QVPerception>(new TestPerception()); }},
      {"QVBrain", [] { return Own<QVBrain>(new TestBrain()); }},
      {"QVSchedule", [&] { return Own<QVSchedule>(new TestSchedule(names, "s", 0.0)); }},
      {"QVScheduleScriptable", [] { return Own<QVSchedule>(new QVScheduleScriptable(0.0, 1.0)); }},
      {"QVWorld", [] { return Own(new QVWorld()); }},
  };
  for (const Row& row : rows) {
    auto [address, destroy] = row.make();
    // Opened after the object is built, so that nothing destroyed during construction can stand in
    // front of the address under test.
    NoticeLog log;
    destroy();
    ASSERT_FALSE(log.All().empty()) << row.what << " told nothing";
    EXPECT_EQ(address, log.All().front()) << row.what << " must tell its own address before anything else";
  }
}

TEST(DestroyNotice, AnAgentTellsItselfThenEverythingItOwns) {
  HookLog hooks;
  std::vector<std::string> gone;
  auto* agent = new QVAgent(3);
  agent->CreateFeatureNumber("energy", 1.0);
  agent->CreateFeatureBoolean("hungry", true);
  auto* brain = new TestBrain(&gone, "brain");
  auto* mandatory = new TestBrain(&gone, "mandatory");
  auto* perception = new TestPerception(&gone, "p");
  auto* action = new TestAction(hooks, "a");
  agent->SetBrain(brain);
  agent->SetMandatoryBrain(mandatory);
  agent->AddPerception(*perception);
  agent->AddAction(*action);
  // Noted while the agent lives, since its getters cannot be asked once it is deleted.
  const void* parts[] = {&agent->GetPosition(),       &agent->GetRotation(), agent->GetFeature("energy"),
                         agent->GetFeature("hungry"), brain,                 mandatory,
                         perception,                  action};
  // The interface is a second base, so its address can differ from the agent's own; Saw needs this
  // converted pointer to find it.
  const QVAgentInterface* view = agent;

  NoticeLog log;
  delete agent;
  ASSERT_FALSE(log.All().empty());
  EXPECT_EQ(static_cast<const void*>(agent), log.All().front());
  for (const void* part : parts) EXPECT_TRUE(log.Saw(part)) << "an owned part was destroyed unseen";
  EXPECT_TRUE(log.Saw(view)) << "the interface part tells its end too";
}

TEST(DestroyNotice, TemporaryPointsAndEngineOwnedObjectsAreSeen) {
  QVObject a(1), b(2);
  b.SetPosition(1, 0, 0);
  {
    NoticeLog log;
    // GetX hands back a plain float, so the temporary point dies at the end of this statement and
    // is the one notice expected; a and b outlive the log.
    const float x = a.GetRelativePosition(b).GetX();
    EXPECT_EQ(1.0f, x);
    EXPECT_EQ(1u, log.All().size()) << "the by-value point is told when it goes";
  }

  // Removal from the world, a one-shot schedule once run, library schedules
  // at a world's end.
  auto* thing = new QVThing(11);
  thing->Init();
  std::vector<std::string> names;
  auto* once = new TestSchedule(names, "once", 0.0);
  World().AddSchedule(once);
  NoticeLog log;
  World().RemoveThing(11);
  EXPECT_TRUE(log.Saw(thing));
  World().Scheduler();
  EXPECT_TRUE(log.Saw(once));

  auto* world = new QVWorld();
  auto* owned = new TestSchedule(names, "owned", 5.0, 1.0);
  world->AddSchedule(owned);
  // world and owned may have been given memory freed by thing or once, whose old entries would
  // then satisfy Saw; front() must also be the world's entry and not an earlier one.
  log.Clear();
  delete world;
  EXPECT_EQ(static_cast<const void*>(world), log.All().front());
  EXPECT_TRUE(log.Saw(owned));
}
