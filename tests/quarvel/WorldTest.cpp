/*
 * Checks an engine world through its public calls: the clock, the schedule list, the object
 * registry and two small helpers. Time moves in UpdateTime and due schedules run in Scheduler, so
 * a step of engine time calls the first and then the second. Schedules write their name to a Log
 * when run and the name with a leading ~ when destroyed, so one comparison covers both order and
 * lifetime. Clock and schedule tests mostly build a world on the stack, whereas registry tests
 * mostly share the process-wide one; those that count its entries need it to hold nothing else.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "EngineFixtures.h"
#include "quarvel/QVAgent.h"
#include "quarvel/QVPoint.h"
#include "quarvel/QVThing.h"
#include "quarvel/QVWorld.h"
#include "quarvel/schedules/QVScheduleScriptable.h"

using namespace quarvel;
using namespace quarvel_test;

namespace {

using Log = std::vector<std::string>;

// The world that Init and Register add to, as opposed to the local worlds many tests build.
QVWorld& World() { return *QVWorld::GetInstance(); }

// Real time is switched off too, since the delta counts only then; every UpdateTime afterwards
// adds exactly this much, which lets tests compare times with EXPECT_EQ.
void FixedStep(QVWorld& world, double delta) {
  world.SetRealTime(false);
  world.SetComputacionalTimeDelta(delta);
}

// Scriptable counterpart of TestSchedule. The library does not own a scriptable schedule, so a
// repeating one must be deleted by the test that made it.
class ScriptSchedule : public QVScheduleScriptable {
 public:
  ScriptSchedule(Log& log, std::string name, QVTime start) : QVScheduleScriptable(start), m_Log(log) {
    // Set in the body because the name is an inherited member, which an initializer list here
    // cannot name.
    m_strName = std::move(name);
  }
  ScriptSchedule(Log& log, std::string name, QVTime start, QVTime repeat)
      : QVScheduleScriptable(start, repeat), m_Log(log) {
    m_strName = std::move(name);
  }
  ~ScriptSchedule() override { m_Log.push_back("~" + m_strName); }
  void Execute() override { m_Log.push_back(m_strName); }

 private:
  // Written to by the destructor as well, so the log must outlive the schedule, and also any world
  // that may still destroy it.
  Log& m_Log;
};

}  // namespace

TEST(EngineClock, FixedStepAddsExactlyTheDelta) {
  QVWorld world;
  EXPECT_TRUE(world.GetRealTime());
  EXPECT_EQ(0.0, world.GetTime());
  FixedStep(world, 0.5);
  EXPECT_FALSE(world.GetRealTime());
  for (int i = 1; i <= 4; ++i) {
    world.UpdateTime();
    EXPECT_EQ(0.5 * i, world.GetTime());
  }
  world.SetTimeMultiplier(100.0);  // only real time uses it
  world.UpdateTime();
  // Four steps gave 2.0 and the fifth adds a plain 0.5; had the multiplier counted, the time would
  // be 52.
  EXPECT_EQ(2.5, world.GetTime());
}

TEST(EngineClock, RealTimeFollowsTheWallClockTimesTheMultiplier) {
  QVWorld world;
  world.UpdateTime();  // counts from the whole second at construction
  const QVTime first = world.GetTime();
  EXPECT_GE(first, 0.0);
  // Up to a second may have passed already at construction; the rest of the bound is slack for a
  // slow machine.
  EXPECT_LT(first, 5.0);
  // With a multiplier of zero any further wall time is worth nothing, so the two readings can be
  // compared exactly.
  world.SetTimeMultiplier(0.0);
  world.UpdateTime();
  EXPECT_EQ(first, world.GetTime());
}

// One NaN or infinity added to the engine time would stay there for good:
// the clock's two rates refuse them, say so once on standard error and keep
// the previous value, so the clock and the schedules go on.
TEST(EngineClock, NonFiniteDeltaOrMultiplierIsRefusedAndTheClockGoesOn) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // One setter under test: which clock mode makes its value count, and the message it prints, with
  // %s standing for the refused value.
  struct Row {
    const char* what;
    void (QVWorld::*set)(QVTime);
    bool b_real_time;
    const char* line;
  };
  const Row rows[] = {
      {"delta", &QVWorld::SetComputacionalTimeDelta, false,
       "QVWorld::SetComputacionalTimeDelta: engine time delta %s is not a finite number; "
       "nothing changes.\n"},
      {"multiplier", &QVWorld::SetTimeMultiplier, true,
       "QVWorld::SetTimeMultiplier: time multiplier %s is not a finite number; nothing "
       "changes.\n"},
  };
  for (const Row& row : rows) {
    for (double d_bad : {nan, inf, -inf}) {
      SCOPED_TRACE(std::string(row.what) + " " + std::to_string(d_bad));
      QVWorld world;
      FixedStep(world, 0.5);
      world.SetRealTime(row.b_real_time);
      world.SetTimeMultiplier(0.0);  // real time then adds nothing
      // Capturing starts right before the call, so the text compared below is that of the setter
      // alone.
      testing::internal::CaptureStderr();
      (world.*row.set)(d_bad);
      const std::string printed = testing::internal::GetCapturedStderr();
      char line[200];
      std::snprintf(line, sizeof(line), row.line,
                    std::isnan(d_bad) ? "nan" : (d_bad > 0 ? "inf" : "-inf"));
      EXPECT_EQ(printed, line);
      // What one UpdateTime gives if the earlier rate was kept: the delta of 0.5, or 0 from real
      // time multiplied by 0.
      const QVTime expected = row.b_real_time ? 0.0 : 0.5;
      Log log;
      // Due exactly at the expected time. Had the clock become NaN, the schedule would not be due
      // and the log would stay empty.
      world.AddSchedule(new ScriptSchedule(log, "due", expected));
      world.UpdateTime();
      world.Scheduler();
      EXPECT_EQ(world.GetTime(), expected);
      EXPECT_EQ(log, (Log{"due", "~due"}));  // a one-shot schedule, gone once run
    }
  }
  QVWorld world;
  FixedStep(world, -0.25);  // finite, whatever its sign, is taken
  world.UpdateTime();
  EXPECT_EQ(world.GetTime(), -0.25);
}

TEST(Schedules, ConstructionAndFields) {
  Log log;
  TestSchedule once(log, "once", 2.0);
  EXPECT_FALSE(once.IsRepeatable());
  EXPECT_EQ(0.0, once.GetRepeatTime());
  EXPECT_EQ(2.0, once.GetNextTime());
  EXPECT_TRUE(once.GetOwnedByLib());
  // A one-shot schedule has no repeat time to add, so its next time stays at 2.0.
  once.ReSchedule();
  EXPECT_EQ(2.0, once.GetNextTime());
  // The due time itself counts as due, anything earlier does not, and NaN is never due.
  EXPECT_FALSE(once.Check(1.999));
  EXPECT_TRUE(once.Check(2.0));
  EXPECT_FALSE(once.Check(std::nan("")));

  QVScheduleScriptable script(1.0, 0.5);
  EXPECT_TRUE(script.IsRepeatable());
  EXPECT_FALSE(script.GetOwnedByLib());
  EXPECT_EQ(1.0, script.GetStartTime());
  // Each call adds one repeat time to the next time: 1.0, then 1.5, then 2.0.
  script.ReSchedule();
  script.ReSchedule();
  EXPECT_EQ(2.0, script.GetNextTime());
  script.SetName("tick");
  EXPECT_EQ("tick", script.GetName());
  script.Execute();  // natively empty
}

TEST(Schedules, DueOnesRunInListOrderAtMostOncePerCall) {
  Log log;  // outlives the world, whose end destroys schedules
  QVWorld world;
  FixedStep(world, 1.0);
  auto* at_zero = new TestSchedule(log, "zero", 0.0);
  auto* every2 = new TestSchedule(log, "every2", 1.0, 2.0);
  // A repeat time of 0 still makes a schedule repeatable: it stays listed and is due at every
  // call, unlike the one-shot above.
  auto* always = new TestSchedule(log, "always", 0.0, 0.0);
  world.AddSchedule(at_zero);
  world.AddSchedule(every2);
  world.AddSchedule(always);
  world.Scheduler();  // time 0: before any UpdateTime
  EXPECT_EQ((Log{"zero", "~zero", "always"}), log);
  std::vector<double> every2_times;
  for (int step = 1; step <= 6; ++step) {
    log.clear();
    world.UpdateTime();
    world.Scheduler();
    // every2 is listed before always, so whenever it runs its name is the first entry of the log.
    if (!log.empty() && log.front() == "every2") every2_times.push_back(world.GetTime());
    EXPECT_EQ("always", log.back()) << "at time " << world.GetTime();
  }
  EXPECT_EQ((std::vector<double>{1, 3, 5}), every2_times);

  // A repeating schedule that falls behind still runs once per call.
  auto* fast = new TestSchedule(log, "fast", 0.0, 0.25);
  world.AddSchedule(fast);
  log.clear();
  world.Scheduler();
  world.Scheduler();
  EXPECT_EQ(2, std::count(log.begin(), log.end(), "fast"));
  // The next time moves on from the previous due time, not from the clock: two runs give 0.25 and
  // then 0.5, although the time is already 6.
  EXPECT_EQ(0.5, fast->GetNextTime());
}

TEST(Schedules, OneShotIsDestroyedAndTheNextStillRuns) {
  Log log;
  QVWorld world;
  world.AddSchedule(new TestSchedule(log, "a", 0.0));
  world.AddSchedule(new TestSchedule(log, "b", 0.0));
  auto* c = new TestSchedule(log, "c", 0.0, 1.0);
  world.AddSchedule(c);
  world.Scheduler();
  // Each one-shot is destroyed right after its own run, before the next schedule starts, and the
  // walk must carry on past the entry that went.
  EXPECT_EQ((Log{"a", "~a", "b", "~b", "c"}), log);
  log.clear();
  world.Scheduler();
  EXPECT_TRUE(log.empty()) << "c is not due again until time 1";
}

// Not being owned by the library does not spare a one-shot: it is destroyed after its run, so the
// test holds no pointer to it.
TEST(Schedules, OneShotScriptableIsDestroyedOnceRunToo) {
  Log log;
  QVWorld world;
  world.AddSchedule(new ScriptSchedule(log, "s", 0.0));
  world.Scheduler();
  EXPECT_EQ((Log{"s", "~s"}), log);
}

// The new entry joins the list behind the one running, and the walk reaches it before it ends.
TEST(Schedules, ScheduleAddedDuringTheWalkIsVisitedInTheSameWalk) {
  Log log;
  QVWorld world;
  auto* adder = new TestSchedule(log, "adder", 0.0);
  adder->on_execute = [&] { world.AddSchedule(new TestSchedule(log, "added", 0.0)); };
  world.AddSchedule(adder);
  world.Scheduler();
  EXPECT_EQ((Log{"adder", "~adder", "added", "~added"}), log);
}

// All three start at 5.0 and the clock never moves, so nothing runs and each log entry comes from
// a destruction.
TEST(Schedules, ScriptableSurvivesTheWorldsEndLibrarysDoNot) {
  Log log;
  auto script = std::make_unique<ScriptSchedule>(log, "script", 5.0, 1.0);
  {
    QVWorld world;
    world.AddSchedule(script.get());
    world.AddSchedule(new TestSchedule(log, "lib", 5.0, 1.0));
    world.AddSchedule(new TestSchedule(log, "lib-once", 5.0));
  }
  EXPECT_EQ((Log{"~lib", "~lib-once"}), log);
  script.reset();  // the world is gone: nothing left to unlist
  EXPECT_EQ("~script", log.back());
}

TEST(Schedules, AtTheWorldsEndADestructorMayDestroyAnotherListedSchedule) {
  // A schedule whose owner also holds a later listed one and drops it with itself.
  struct Holder : TestSchedule {
    using TestSchedule::TestSchedule;
    TestSchedule* held = nullptr;
    // This body runs before the base destructor writes its entry, hence ~held comes before ~holder
    // in the log.
    ~Holder() override { delete held; }
  };
  Log log;
  auto* script = new ScriptSchedule(log, "script", 0.0, 1.0);
  {
    QVWorld world;
    auto* holder = new Holder(log, "holder", 0.0, 1.0);
    holder->held = new TestSchedule(log, "held", 0.0, 1.0);
    world.AddSchedule(new TestSchedule(log, "first", 0.0, 1.0));
    world.AddSchedule(holder);
    world.AddSchedule(script);
    // Listed after its holder, so it vanishes from the part of the list that the ending world has
    // yet to reach, and must not be destroyed a second time.
    world.AddSchedule(holder->held);
  }
  EXPECT_EQ((Log{"~first", "~held", "~holder"}), log);
  delete script;
}

TEST(Schedules, DestroyingAListedScheduleUnlistsIt) {
  Log log;  // outlives the world, whose end destroys schedules
  QVWorld world;
  FixedStep(world, 1.0);
  auto* doomed = new TestSchedule(log, "doomed", 0.0, 1.0);
  // Listed directly before doomed, so its run deletes the very entry the walk would visit next.
  auto* killer = new TestSchedule(log, "killer", 0.0, 1.0);
  auto* self_destroying = new TestSchedule(log, "self", 0.0, 1.0);
  world.AddSchedule(killer);
  world.AddSchedule(doomed);
  world.AddSchedule(self_destroying);
  world.AddSchedule(new TestSchedule(log, "last", 0.0));
  killer->on_execute = [&] {
    delete doomed;
    // The killer repeats and runs again at time 1, where deleting a null pointer does nothing.
    doomed = nullptr;
  };
  // The schedule is gone when its Execute returns, so the walk may not reschedule it or read from
  // it afterwards.
  self_destroying->on_execute = [&] { delete self_destroying; };
  world.Scheduler();
  EXPECT_EQ((Log{"killer", "~doomed", "self", "~self", "last", "~last"}), log);
  log.clear();
  world.UpdateTime();
  world.Scheduler();
  EXPECT_EQ((Log{"killer"}), log);
  delete killer;  // outside a walk
  log.clear();
  world.UpdateTime();
  world.Scheduler();
  EXPECT_TRUE(log.empty());
}

TEST(Schedules, AThrowingExecuteLeavesTheListUsable) {
  Log log;
  QVWorld world;
  auto* first = new TestSchedule(log, "first", 0.0);
  auto* thrower = new TestSchedule(log, "thrower", 0.0, 1.0);
  world.AddSchedule(first);
  world.AddSchedule(thrower);
  world.AddSchedule(new TestSchedule(log, "after", 0.0));
  bool fail = true;
  thrower->on_execute = [&] {
    if (fail) throw std::runtime_error("script failed");
  };
  // The exception passes through Scheduler to the caller. The thrower is not rescheduled and
  // "after" is not reached in this call.
  EXPECT_THROW(world.Scheduler(), std::runtime_error);
  EXPECT_EQ((Log{"first", "~first", "thrower"}), log);
  fail = false;
  log.clear();
  world.Scheduler();  // the thrower is still due; the rest runs on
  EXPECT_EQ((Log{"thrower", "after", "~after"}), log);
}

TEST(Schedules, RegisterAddsToTheProcessWideWorld) {
  Log log;
  auto* s = new TestSchedule(log, "registered", 0.0);
  // The process-wide world outlives this test's log, so the schedule is a one-shot that has run
  // and gone before the test returns.
  s->Register();
  World().Scheduler();
  EXPECT_EQ((Log{"registered", "~registered"}), log);
}

TEST(Registry, FirstObjectUnderAnIdentifierIsKeptAndRemovalDestroys) {
  auto* first = new QVThing(4);
  QVThing second(4);
  first->Init();
  // Identifier 4 is taken, so this object stays unregistered; it lives on the stack and must not
  // be one that a removal destroys.
  second.Init();
  EXPECT_EQ(first, World().GetObject(4));
  EXPECT_EQ(nullptr, World().GetObject(5));
  World().RemoveObject(5);  // absent: nothing happens
  EXPECT_EQ(1u, World().GetObjectMap()->size());
  // Removal also destroys the object, which is why no delete follows.
  World().RemoveThing(4);
  EXPECT_EQ(nullptr, World().GetObject(4));
  EXPECT_TRUE(World().GetObjectMap()->empty());
}

TEST(Registry, DestroyedObjectsLeaveTheRegistry) {
  auto* thing = new QVThing(1);
  auto* agent = new QVAgent(2);
  thing->Init();
  agent->Init();
  delete thing;
  EXPECT_EQ(nullptr, World().GetObject(1));
  delete agent;
  EXPECT_TRUE(World().GetObjectMap()->empty());
}

namespace {
// A script's agent may answer another identifier than it was built with.
class RenamedAgent : public QVAgent {
 public:
  RenamedAgent(int built, int answers) : QVAgent(built), m_nAnswer(answers) {}
  // Reached only while the object is whole: once the QVAgent destructor runs, a virtual call
  // answers with the base version instead.
  int GetID() override { return m_nAnswer; }

 private:
  int m_nAnswer;
};
}  // namespace

TEST(Registry, AgentRegisteredUnderAnotherIdentifierIsFoundByPointer) {
  auto* agent = new RenamedAgent(3, 30);
  auto* other = new QVThing(3);
  agent->Init();
  other->Init();
  EXPECT_EQ(agent, World().GetObject(30));
  // During destruction the identifier reads 3, not 30. A lookup by identifier would leave a
  // dangling entry under 30 and could drop the other object, so the entry has to be found by its
  // address.
  delete agent;
  EXPECT_EQ(nullptr, World().GetObject(30));
  EXPECT_EQ(other, World().GetObject(3)) << "the thing under the built identifier stays";
  World().RemoveThing(3);
}

TEST(Registry, FurtherWorldsKeepTheirOwnRegistryAndForgetDestroyedObjects) {
  auto* thing = new QVThing(1);
  {
    QVWorld world;
    // Init would register in the process-wide world, so a further world is given its objects
    // directly.
    world.RegisterThing(thing);
    EXPECT_EQ(thing, world.GetObject(1));
    EXPECT_EQ(nullptr, World().GetObject(1));
    delete thing;
    EXPECT_EQ(nullptr, world.GetObject(1));
    auto* kept = new QVThing(2);
    world.RegisterThing(kept);
    // Carries the pointer out of the block: a world's end leaves registered things alive, and the
    // test deletes this one itself.
    thing = kept;
  }
  delete thing;  // its world is gone already
}

namespace {
// A thing the test keeps in use, as an agent is during its own step: its
// removal then waits for the end of that use.
class HeldThing : public QVThing {
 public:
  using QVThing::QVThing;
  void WhileInUse(const std::function<void()>& f) {
    // Marks the thing as in use until the scope ends. A removal made inside f may destroy the
    // thing at that point, so nothing here may touch it after f.
    InUse in_use(*this);
    f();
  }
};

// Refreshes the agent's vision first and returns a copy, so a later update cannot change a result
// already taken.
std::vector<int> Seen(QVAgent& agent) {
  agent.UpdateVision();
  const QVObjectIDList& seen = agent.GetVisionList();
  return std::vector<int>(seen.begin(), seen.end());
}
}  // namespace

TEST(Registry, AnObjectThatLeftTheRegistryIsNoLongerSeen) {
  using Look = std::function<void()>;
  struct Row {
    const char* how;
    std::function<void(HeldThing& thing, const Look& look)> leave;
  };
  const Row rows[] = {
      {"removed while in use",
       [](HeldThing& thing, const Look& look) {
         // The look happens while the removed thing still exists, so this row shows that leaving
         // the registry is enough to be unseen.
         thing.WhileInUse([&] {
           World().RemoveThing(thing.GetID());
           look();
         });
       }},
      {"removed",
       [](HeldThing& thing, const Look& look) {
         World().RemoveObject(thing.GetID());
         look();
       }},
      {"destroyed",
       [](HeldThing& thing, const Look& look) {
         delete &thing;
         look();
       }},
  };
  // Ascending identifiers, as objects made one after another have them.
  int id = 0;
  for (const Row& row : rows) {
    QVAgent watcher(++id);
    watcher.SetVisionRange(10.0f);
    // A full circle and a range of 10 put every thing below in sight, so only the registry decides
    // what is seen.
    watcher.SetVisionAngle(360.0f);
    watcher.Init();
    std::vector<int> ids;
    std::vector<HeldThing*> things;
    for (int k = 0; k < 3; ++k) {
      things.push_back(new HeldThing(++id));
      things.back()->SetPosition(0.0f, 0.0f, 1.0f + k);
      things.back()->Init();
      ids.push_back(id);
    }
    ASSERT_EQ(ids, Seen(watcher)) << row.how;
    std::vector<int> seen;
    // Leaves things[1] dangling, so from here on only the identifiers are used.
    row.leave(*things[1], [&] { seen = Seen(watcher); });
    // In the first row the watcher is 1 and the things are 2, 3 and 4, so 2 and 4 remain; the
    // later one is 5.
    EXPECT_EQ((std::vector<int>{ids[0], ids[2]}), seen) << row.how;
    auto* later = new QVThing(++id);
    later->SetPosition(0.0f, 0.0f, 5.0f);
    later->Init();
    EXPECT_EQ((std::vector<int>{ids[0], ids[2], id}), Seen(watcher)) << row.how << ", then one more registered";
    // The world is shared with the next row and other tests, so what is left is removed here; the
    // watcher leaves through its own destructor.
    for (int left : {ids[0], ids[2], id}) World().RemoveObject(left);
  }
}

TEST(WorldHelpers, NormalizeAngleBringsIntoZeroTo360) {
  QVWorld world;
  struct Row {
    double in, out;
  };
  // Doubles just below 360 lie about 5.7e-14 apart, so -1e-14 + 360 rounds to 360 itself, which is
  // out of range and has to become 0.
  const Row rows[] = {{0, 0},     {359.5, 359.5}, {360, 0},     {725, 5},    {-10, 350}, {-370, 350},
                      {-720, 0},  {-360, 0},      {720.25, 0.25}, {1e-300, 1e-300}, {-1e-20, 0},
                      {-1e-14, 0}};
  for (const Row& row : rows) {
    const double got = world.NormalizeAngle(row.in);
    EXPECT_EQ(row.out, got) << "angle " << row.in;
    EXPECT_GE(got, 0.0);
    EXPECT_LT(got, 360.0);
  }
  // Values that round near 360 still stay below it.
  for (double a : {-1e-13, -5e-14, -360.0 * 1e9 - 1e-6, 360.0 * 1e15 - 0.5, 1e300}) {
    const double got = world.NormalizeAngle(a);
    EXPECT_GE(got, 0.0) << a;
    EXPECT_LT(got, 360.0) << a;
  }
  // NaN has no place in the range and is passed through; it equals nothing, itself included, hence
  // isnan.
  EXPECT_TRUE(std::isnan(world.NormalizeAngle(std::nan(""))));
}

TEST(WorldHelpers, RandomValidLocationIsAlwaysNull) {
  QVPoint a(1, 2, 3), b(4, 5, 6);
  EXPECT_EQ(nullptr, World().GetRandomValidLocation(a, b));
  // The two points given are left as they were.
  EXPECT_EQ(1.0f, a.GetX());
  EXPECT_EQ(6.0f, b.GetZ());
}
