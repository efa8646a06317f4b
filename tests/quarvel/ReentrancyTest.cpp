#include <gtest/gtest.h>

#include <functional>
#include <list>
#include <stdexcept>
#include <string>
#include <vector>

#include "EngineFixtures.h"
#include "quarvel/QVAgent.h"
#include "quarvel/QVThing.h"
#include "quarvel/QVWorld.h"
#include "quarvel/qvrandom.h"

using namespace quarvel;
using namespace quarvel_test;

namespace {

QVWorld& World() { return *QVWorld::GetInstance(); }

// An agent that counts its destruction and lets a test hook its own
// identity, death and position queries, as a script's subclass can.
class WatchedAgent : public QVAgent {
 public:
  WatchedAgent(int id, int& destroyed) : QVAgent(id), m_nDestroyed(destroyed) {}
  ~WatchedAgent() override { ++m_nDestroyed; }
  bool IsDead() override {
    if (on_is_dead) on_is_dead();
    return QVAgent::IsDead();
  }
  float GetX() override {
    if (on_get_x) on_get_x();
    return QVAgent::GetX();
  }
  std::function<void()> on_is_dead;
  std::function<void()> on_get_x;

 private:
  int& m_nDestroyed;
};

// Where in its own step an agent's code removes it.
enum class Hook { kVisionGetX, kPerceptionUpdate, kMandatoryBrain, kBrainThink, kReturnedAction, kRunningAction, kIsDead };

const char* Name(Hook hook) {
  switch (hook) {
    case Hook::kVisionGetX: return "its own GetX during vision";
    case Hook::kPerceptionUpdate: return "a perception's Update";
    case Hook::kMandatoryBrain: return "the mandatory brain's Think";
    case Hook::kBrainThink: return "the brain's Think";
    case Hook::kReturnedAction: return "a returned action's OnExecute";
    case Hook::kRunningAction: return "a running action's OnExecute in Execute";
    case Hook::kIsDead: return "its own IsDead";
  }
  return "?";
}

// One agent (id 5) that sees a thing (id 9), with a perception, both brains
// and an active flaggable action, and a second agent (id 6) stepped after it.
class SelfRemoval : public ::testing::Test {
 protected:
  void SetUp() override {
    World().SetRealTime(false);
    World().SetComputacionalTimeDelta(1.0);
    World().SetThinkProbability(100);
    agent = new WatchedAgent(5, destroyed);
    agent->SetVisionRange(10);
    agent->SetVisionAngle(360);
    perception = new TestPerception();
    agent->AddPerception(*perception);
    mandatory = new TestBrain();
    brain = new TestBrain();
    agent->SetMandatoryBrain(mandatory);
    agent->SetBrain(brain);
    running = new TestAction(log, "run", ActionKind{true, false, false, 0});
    agent->AddAction(*running);
    running->Activate();
    agent->Init();
    auto* thing = new QVThing(9);
    thing->SetPosition(0, 0, 3);
    thing->Init();
    next = new QVAgent(6);
    next_brain = new TestBrain();
    next->SetBrain(next_brain);
    next->Init();
  }
  void TearDown() override {
    for (int id : {5, 6, 9, 10}) World().RemoveObject(id);
  }

  // Puts the removal into the hook; `how` is the removal itself.
  void RemoveAt(Hook hook, std::function<void()> how) {
    auto removal = [this, how] {
      if (removals++) return;  // the first call removes
      how();
      in_map_after_removal = World().GetObject(5) != nullptr;
      destroyed_at_removal = destroyed;
    };
    switch (hook) {
      case Hook::kVisionGetX: agent->on_get_x = removal; break;
      case Hook::kPerceptionUpdate: perception->on_update = [removal](QVAgentInterface&) { removal(); }; break;
      case Hook::kMandatoryBrain: mandatory->make = [removal] { removal(); return std::list<QVAction*>{}; }; break;
      case Hook::kBrainThink: brain->make = [removal] { removal(); return std::list<QVAction*>{}; }; break;
      case Hook::kReturnedAction:
        brain->make = [this, removal] {
          auto* jump = new TestAction(log, "jump");
          jump->on_hook = [removal](QVAgentInterface*) { removal(); };
          return std::list<QVAction*>{jump};
        };
        break;
      case Hook::kRunningAction:
        World().SetThinkProbability(0);
        running->on_hook = [removal](QVAgentInterface*) { removal(); };
        break;
      case Hook::kIsDead: agent->on_is_dead = removal; break;
    }
  }

  HookLog log;
  int destroyed = 0;
  int removals = 0;
  bool in_map_after_removal = true;
  int destroyed_at_removal = -1;
  WatchedAgent* agent = nullptr;
  TestPerception* perception = nullptr;
  TestBrain* mandatory = nullptr;
  TestBrain* brain = nullptr;
  TestAction* running = nullptr;
  QVAgent* next = nullptr;
  TestBrain* next_brain = nullptr;
};

const Hook kAllHooks[] = {Hook::kVisionGetX,     Hook::kPerceptionUpdate, Hook::kMandatoryBrain, Hook::kBrainThink,
                          Hook::kReturnedAction, Hook::kRunningAction,    Hook::kIsDead};

}  // namespace

TEST_F(SelfRemoval, InTheEngineStepTheAgentFinishesAndIsDestroyedAfterwards) {
  for (Hook hook : kAllHooks) {
    SCOPED_TRACE(Name(hook));
    TearDown();
    destroyed = removals = 0;
    in_map_after_removal = true;
    destroyed_at_removal = -1;
    log = HookLog();
    SetUp();
    // RemoveAgent and RemoveObject alike.
    const bool by_object = hook == Hook::kBrainThink || hook == Hook::kIsDead || hook == Hook::kVisionGetX;
    RemoveAt(hook, [by_object] { by_object ? World().RemoveObject(5) : World().RemoveAgent(5); });
    World().ProcessAgents();
    EXPECT_LE(1, removals);
    EXPECT_FALSE(in_map_after_removal) << "out of the registry as soon as it is removed";
    EXPECT_EQ(0, destroyed_at_removal) << "not destroyed while its own step runs";
    EXPECT_EQ(1, destroyed) << "destroyed once its step is over";
    EXPECT_EQ(nullptr, World().GetObject(5));
    EXPECT_EQ(1, next_brain->thinks) << "the walk goes on with the next agent";
  }
}

// What the module asks before a script deletes an object directly: the agent
// is in use in each of its own hooks, and the world during its step and its
// schedules' runs; neither is afterwards.
TEST_F(SelfRemoval, TheAgentAndTheWorldAreInUseInEachHookOfTheStep) {
  bool agent_in_use = false, world_in_use = false;
  for (Hook hook : kAllHooks) {
    SCOPED_TRACE(Name(hook));
    TearDown();
    removals = 0;
    log = HookLog();
    SetUp();
    agent_in_use = world_in_use = false;
    RemoveAt(hook, [&] {
      agent_in_use = agent->IsInUse();
      world_in_use = World().IsInUse();
    });
    World().ProcessAgents();
    EXPECT_LE(1, removals);
    EXPECT_TRUE(agent_in_use);
    EXPECT_TRUE(world_in_use);
    EXPECT_FALSE(agent->IsInUse());
    EXPECT_FALSE(World().IsInUse());
  }
}

TEST(WorldInUse, DuringItsSchedulesRun) {
  QVWorld world;
  bool in_use = false;
  struct Probe : QVSchedule {
    Probe(QVWorld& w, bool& r) : QVSchedule(0.0), world(w), result(r) {}
    void Execute() override { result = world.IsInUse(); }
    QVWorld& world;
    bool& result;
  };
  world.AddSchedule(new Probe(world, in_use));
  EXPECT_FALSE(world.IsInUse());
  world.Scheduler();
  EXPECT_TRUE(in_use);
  EXPECT_FALSE(world.IsInUse());
}

TEST_F(SelfRemoval, TheThoughtItselfRunsToItsEnd) {
  // Removed by its perception: the brains still think and the returned
  // action still runs; all within one Think called by a script.
  // The brains go with the agent: their thoughts are counted out here.
  int mandatory_thinks = 0, brain_thinks = 0;
  RemoveAt(Hook::kPerceptionUpdate, [] { World().RemoveAgent(5); });
  mandatory->make = [&] {
    ++mandatory_thinks;
    return std::list<QVAction*>{};
  };
  brain->make = [&] {
    ++brain_thinks;
    return std::list<QVAction*>{new TestAction(log, "late")};
  };
  agent->Think();
  EXPECT_EQ(1, mandatory_thinks);
  EXPECT_EQ(1, brain_thinks);
  EXPECT_EQ(1, log.Count("exe:late"));
  EXPECT_EQ(1, destroyed) << "Think called on its own destroys it at its end";
  EXPECT_EQ(nullptr, World().GetObject(5));
}

TEST_F(SelfRemoval, RemovedByItsOwnIsDeadItNeitherDrawsNorThinks) {
  RemoveAt(Hook::kIsDead, [] { World().RemoveAgent(5); });
  int brain_thinks = 0;
  brain->make = [&] {
    ++brain_thinks;
    return std::list<QVAction*>{};
  };
  QVSRand(3);
  ReferenceStream expected(3);
  World().ProcessAgents();
  expected.Next();  // agent 6 only
  EXPECT_EQ(expected.Next(), QVRand());
  EXPECT_EQ(0, brain_thinks);
  EXPECT_EQ(1, destroyed);
}

TEST_F(SelfRemoval, OtherAgentsRemovedDuringAThoughtGoAtOnce) {
  int other_destroyed = 0;
  auto* other = new WatchedAgent(10, other_destroyed);
  other->Init();
  brain->make = [&] {
    World().RemoveAgent(10);
    EXPECT_EQ(1, other_destroyed) << "not in use: destroyed by the removal itself";
    return std::list<QVAction*>{};
  };
  World().ProcessAgents();
  EXPECT_EQ(nullptr, World().GetObject(10));
  EXPECT_EQ(0, destroyed);
}

TEST_F(SelfRemoval, NestedRemovalsAreSound) {
  // Removed twice: the second removal finds nothing; destroyed once.
  brain->make = [] {
    World().RemoveAgent(5);
    World().RemoveAgent(5);
    World().RemoveObject(5);
    return std::list<QVAction*>{};
  };
  World().ProcessAgents();
  EXPECT_EQ(1, destroyed);

  // Removed, and another object takes its identifier: the newcomer stays.
  TearDown();
  destroyed = 0;
  SetUp();
  QVThing* newcomer = nullptr;
  brain->make = [&] {
    World().RemoveAgent(5);
    newcomer = new QVThing(5);
    newcomer->Init();
    return std::list<QVAction*>{};
  };
  World().ProcessAgents();
  EXPECT_EQ(1, destroyed);
  EXPECT_EQ(newcomer, World().GetObject(5));

  // Removed and registered again during the same thought: it lives on.
  World().RemoveThing(5);
  TearDown();
  destroyed = 0;
  SetUp();
  brain->make = [this] {
    World().RemoveAgent(5);
    agent->Init();
    return std::list<QVAction*>{};
  };
  World().ProcessAgents();
  EXPECT_EQ(0, destroyed);
  EXPECT_EQ(agent, World().GetObject(5));
  World().RemoveAgent(5);
  EXPECT_EQ(1, destroyed) << "a later removal outside its thought destroys it at once";
}

TEST_F(SelfRemoval, AThoughtInsideAnotherAgentsThoughtKeepsBothAlive) {
  // 6's thought makes 5 think; 5's brain removes both. Each goes when its
  // own thought is over: 5 inside 6's thought, 6 at the end of its step.
  int six_destroyed = 0;
  World().RemoveAgent(6);
  auto* six = new WatchedAgent(6, six_destroyed);
  auto* six_brain = new TestBrain();
  six->SetBrain(six_brain);
  six->Init();
  int five_destroyed_inside = -1;
  brain->make = [] {
    World().RemoveAgent(5);
    World().RemoveAgent(6);
    return std::list<QVAction*>{};
  };
  bool first = true;
  six_brain->make = [&] {
    if (first) {
      first = false;
      agent->Think();
      five_destroyed_inside = destroyed;
      EXPECT_EQ(0, six_destroyed);
    }
    return std::list<QVAction*>{};
  };
  // 5 would think first in the walk; it only thinks inside 6's thought.
  agent->SetActive(false);
  World().ProcessAgents();
  EXPECT_EQ(1, five_destroyed_inside);
  EXPECT_EQ(1, six_destroyed);
  EXPECT_EQ(nullptr, World().GetObject(5));
  EXPECT_EQ(nullptr, World().GetObject(6));
}

TEST_F(SelfRemoval, AHookThatThrowsAfterRemovingItsAgentStillDestroysItOnce) {
  brain->make = []() -> std::list<QVAction*> {
    World().RemoveAgent(5);
    throw std::runtime_error("brain failed");
  };
  EXPECT_THROW(World().ProcessAgents(), std::runtime_error);
  EXPECT_EQ(1, destroyed);
  EXPECT_EQ(nullptr, World().GetObject(5));
  World().ProcessAgents();  // the registry is sound
  EXPECT_EQ(1, next_brain->thinks);
}

TEST_F(SelfRemoval, ItsOwnPositionQueriesMayRemoveWhatItLooksAtOrLookAgain) {
  // Its GetX, asked while vision looks at thing 9, removes that very thing
  // and registers another; vision reads 9's place before asking.
  auto* far = new QVThing(10);
  far->SetPosition(0, 0, 4);
  far->Init();
  int asked = 0;
  agent->on_get_x = [&] {
    if (asked++ == 1) World().RemoveThing(9);
  };
  agent->UpdateVision();
  EXPECT_EQ(nullptr, World().GetObject(9));
  EXPECT_EQ((std::list<int>{9, 10}), agent->GetVisionList()) << "9 is seen where it stood when looked at";

  // Looking again from inside its own look leaves one consistent answer.
  int depth = 0;
  agent->on_get_x = [&] {
    if (depth++ == 0) agent->UpdateVision();
  };
  agent->UpdateVision();
  EXPECT_EQ((std::list<int>{10}), agent->GetVisionList());
}

TEST(ReturnedOwnActions, AnOwnActionWithItsFlagClearedIsNotDestroyed) {
  // A brain (main or mandatory) returns an action of the agent's own list
  // after a script cleared its owned-by-agent flag: the list keeps it.
  for (bool mandatory : {false, true}) {
    SCOPED_TRACE(mandatory ? "mandatory brain" : "brain");
    HookLog log;
    auto* agent = new QVAgent(1);
    auto* brain = new TestBrain();
    mandatory ? agent->SetMandatoryBrain(brain) : agent->SetBrain(brain);
    auto* own = new TestAction(log, "own");
    agent->AddAction(*own);
    own->SetOwnedByAgent(false);
    brain->next = {own};
    agent->Think();
    EXPECT_EQ(1, log.Count("exe:own"));
    EXPECT_TRUE(log.destroyed.empty()) << "still in the agent's list";
    EXPECT_EQ(own, agent->GetAction("own"));
    agent->Think();
    EXPECT_EQ(2, log.Count("exe:own"));
    delete agent;
    EXPECT_EQ((std::vector<std::string>{"own"}), log.destroyed) << "destroyed once, by its list";
  }
}
