/*
 * Drives an action's start, run and stop hooks first directly, then through one agent's Think and
 * Execute, and last through the world's step over its agents. Brains hand back lists of actions,
 * and the actions write their hooks and their destruction into a shared log, which the tests
 * compare with the expected order. The agents of both fixtures live in one process-wide world, so
 * each test has to take its objects out again. Where the step draws random numbers, a reference
 * stream with the same seed is advanced in parallel, and comparing the next value shows how many
 * draws were made.
 */
#include <gtest/gtest.h>

#include <memory>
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

using Calls = std::vector<std::string>;

QVWorld& World() { return *QVWorld::GetInstance(); }

// The fields are, in order, flaggable, timeable, rule-bound and the timeout. A flaggable action is
// switched on by a thought and run later by Execute; one that is not flaggable runs its OnExecute
// within the thought itself.
constexpr ActionKind kInstant{};
constexpr ActionKind kFlaggable{true, false, false, 0};
constexpr ActionKind kRuleBound{true, false, true, 0};
constexpr ActionKind kInstantRuleBound{false, false, true, 0};
ActionKind Timed(int timeout) { return ActionKind{true, true, false, timeout}; }

// One agent with a test brain, registered in the process-wide world.
class Thinker : public ::testing::Test {
 protected:
  // With real time off and a delta of 1.0, each UpdateTime moves the engine clock by exactly 1, so
  // timeouts can be counted in ticks.
  void SetUp() override {
    World().SetRealTime(false);
    World().SetComputacionalTimeDelta(1.0);
    agent = new QVAgent(1);
    brain = new TestBrain();
    agent->SetBrain(brain);
    agent->Init();
  }
  // Removing the agent destroys it together with its brain and the actions in its list. Those
  // actions still write to the log as they go, so this has to happen while the fixture's members
  // are alive.
  void TearDown() override { World().RemoveAgent(1); }

  // The agent's list owns the action: a thought that returns it leaves it in place, and it is
  // destroyed with the agent.
  TestAction* Owned(const std::string& name, ActionKind kind) {
    auto* a = new TestAction(log, name, kind);
    agent->AddAction(*a);
    return a;
  }
  // In no agent's list, so the thought it is returned to normally destroys it. A test whose
  // thought leaves it alone must delete it itself.
  TestAction* Loose(const std::string& name, ActionKind kind = kInstant) {
    return new TestAction(log, name, kind);
  }

  HookLog log;
  QVAgent* agent = nullptr;
  TestBrain* brain = nullptr;
};

}  // namespace

// Execute chooses by two marks. Active but not started calls the start hook, active and started
// calls OnExecute, and inactive calls the stop hook if the action is flaggable, else OnExecute.
// The agent is on the stack and unregistered, as no world is needed here.
TEST(ActionStates, ExecuteRunsTheHookTheStateAsksFor) {
  HookLog log;
  QVAgent agent(1);
  TestAction flag(log, "f", kFlaggable);
  flag.Execute(&agent);  // idle, flaggable: stop hook
  flag.Activate();
  flag.Execute(&agent);
  EXPECT_TRUE(flag.IsStarted());
  flag.Execute(&agent);
  flag.DeActivate();
  EXPECT_TRUE(flag.IsStarted()) << "DeActivate leaves the started mark";
  flag.Execute(&agent);
  EXPECT_FALSE(flag.IsStarted());
  EXPECT_EQ((Calls{"deact:f", "act:f", "exe:f", "deact:f"}), log.calls);

  log.calls.clear();
  TestAction instant(log, "i");
  instant.Execute(&agent);  // runs without being activated
  instant.Activate();
  instant.Execute(&agent);  // activated: start hook like any action
  instant.Execute(&agent);
  EXPECT_EQ((Calls{"exe:i", "act:i", "exe:i"}), log.calls);
  EXPECT_TRUE(instant.Equals(instant));
  EXPECT_FALSE(instant.Equals(flag));
}

// The limit is inclusive: started at 10.0 with a timeout of 3, the action is still on at 12.9 and
// goes off at 13.0.
TEST(ActionStates, TimeoutCountsFromTheTimedActivation) {
  HookLog log;
  TestAction timed(log, "t", Timed(3));
  timed.Activate(10.0);
  timed.UpdateTime(12.9);
  EXPECT_TRUE(timed.IsActive());
  timed.UpdateTime(13.0);
  EXPECT_FALSE(timed.IsActive());
  timed.Activate();  // untimed activation keeps the old start
  // The start is still 10.0, so 13.0 - 10.0 reaches the timeout at once although the action has
  // just been activated again.
  timed.UpdateTime(13.0);
  EXPECT_FALSE(timed.IsActive());

  TestAction untimeable(log, "u", kFlaggable);
  untimeable.Activate(100.0);  // start ignored: counts from 0
  // With a timeout of 0, a start of 0 gives 0 - 0 >= 0 and switches the action off. Had the 100.0
  // been stored, the elapsed time would be -100 and the action would stay on.
  untimeable.UpdateTime(0.0);
  EXPECT_FALSE(untimeable.IsActive());
}

TEST_F(Thinker, InstantActionNotOwnedRunsOnceThenIsDestroyed) {
  // The thought destroys what it is given, so the action is built inside the callback and each
  // thought gets a fresh one.
  brain->make = [&] { return std::list<QVAction*>{Loose("jump")}; };
  agent->Think();
  EXPECT_EQ((Calls{"exe:jump"}), log.calls);
  EXPECT_EQ((Calls{"jump"}), log.destroyed);
  EXPECT_FALSE(agent->Execute());
}

TEST_F(Thinker, TimeableFlaggableActionRunsItsWholeCourse) {
  TestAction* walk = Owned("walk", Timed(2));
  World().UpdateTime();
  // The clock belongs to the shared world and need not stand at zero, so the end of the action is
  // measured from this reading.
  const QVTime start = World().GetTime();
  brain->next = {walk};
  // For a flaggable action the thought only sets it active; its start hook waits for the first
  // Execute, which is why the log is still empty below.
  agent->Think();
  EXPECT_TRUE(walk->IsActive());
  EXPECT_TRUE(log.calls.empty());
  brain->next.clear();
  EXPECT_TRUE(agent->Execute());
  World().UpdateTime();
  EXPECT_TRUE(agent->Execute());
  EXPECT_EQ((Calls{"act:walk", "exe:walk"}), log.calls);
  World().UpdateTime();
  ASSERT_EQ(start + 2.0, World().GetTime());
  // Execute reports whether it found an active action, not whether one is left. This call switches
  // walk off and runs its stop hook, yet returns true; the next one returns false.
  EXPECT_TRUE(agent->Execute()) << "it was active when visited";
  EXPECT_EQ((Calls{"act:walk", "exe:walk", "deact:walk"}), log.calls);
  EXPECT_FALSE(walk->IsActive());
  EXPECT_FALSE(walk->IsStarted());
  EXPECT_FALSE(agent->Execute());
  EXPECT_TRUE(log.destroyed.empty()) << "owned actions stay";
}

// The timeout is tested before a hook is chosen. With 0 elapsed and a timeout of 0 the action is
// already off when its hook is picked, so it gets the stop hook without ever having had the start
// hook.
TEST_F(Thinker, TimeoutZeroStopsBeforeEverStarting) {
  TestAction* blink = Owned("blink", Timed(0));
  brain->next = {blink};
  agent->Think();
  brain->next.clear();
  EXPECT_TRUE(agent->Execute());
  EXPECT_EQ((Calls{"deact:blink"}), log.calls);
}

TEST_F(Thinker, TimeableButNotFlaggableActsAsInstantAndStillTimesOut) {
  // Returned loose: run at once like any instant action, then destroyed.
  brain->make = [&] { return std::list<QVAction*>{Loose("zap", ActionKind{false, true, false, 5})}; };
  agent->Think();
  EXPECT_EQ((Calls{"exe:zap"}), log.calls);
  EXPECT_EQ((Calls{"zap"}), log.destroyed);
  brain->make = nullptr;

  // Owned and activated with a time: the timeout is tested before the hook,
  // and once past it the action runs OnExecute (it has no stop hook).
  log.calls.clear();
  TestAction* hum = Owned("hum", ActionKind{false, true, false, 2});
  World().UpdateTime();
  // Traced from start s: at s the start hook runs, at s+1 OnExecute, and at s+2 the timeout
  // switches it off and OnExecute runs once more, giving one act and two exe entries.
  hum->Activate(World().GetTime());
  EXPECT_TRUE(agent->Execute());
  World().UpdateTime();
  EXPECT_TRUE(agent->Execute());
  World().UpdateTime();
  EXPECT_TRUE(agent->Execute());
  EXPECT_FALSE(hum->IsActive());
  EXPECT_FALSE(agent->Execute());
  EXPECT_EQ((Calls{"act:hum", "exe:hum", "exe:hum"}), log.calls);
}

TEST_F(Thinker, MandatoryBrainStartsTimedActionsAtTheEngineTime) {
  for (int i = 0; i < 5; ++i) World().UpdateTime();  // engine time 5: a start of 0 would have timed out
  auto* mandatory = new TestBrain();
  agent->SetMandatoryBrain(mandatory);
  // With a timeout of 1, a start of 0 would be past its end by now, and the first Execute would
  // log deact:rest instead of act:rest.
  TestAction* rest = Owned("rest", Timed(1));
  mandatory->next = {rest};
  agent->Think();
  mandatory->next.clear();
  ASSERT_TRUE(rest->IsActive());
  EXPECT_TRUE(agent->Execute());
  EXPECT_EQ((Calls{"act:rest"}), log.calls);
  World().UpdateTime();
  EXPECT_TRUE(agent->Execute());
  EXPECT_EQ((Calls{"act:rest", "deact:rest"}), log.calls);
  EXPECT_TRUE(log.destroyed.empty()) << "owned by the agent";
}

TEST_F(Thinker, AlreadyActiveLooseActionMainBrainDestroysMandatoryLeaves) {
  TestAction* loose = Loose("loose", kFlaggable);
  loose->Activate();
  auto* mandatory = new TestBrain();
  agent->SetMandatoryBrain(mandatory);
  mandatory->next = {loose};
  agent->Think();
  EXPECT_TRUE(log.destroyed.empty()) << "the mandatory brain leaves active ones alone";
  EXPECT_TRUE(loose->IsActive());
  // Setting a null brain detaches the old one without destroying it, so the test deletes it, and
  // only after the agent has stopped pointing at it.
  agent->SetMandatoryBrain(nullptr);
  delete mandatory;
  brain->next = {loose};
  agent->Think();
  EXPECT_EQ((Calls{"loose"}), log.destroyed);
  EXPECT_TRUE(log.calls.empty()) << "an active action is not started again";
}

TEST_F(Thinker, MandatoryBrainStartsAndReleasesBeforeTheBrain) {
  auto* mandatory = new TestBrain();
  agent->SetMandatoryBrain(mandatory);
  TestAction* eat = Owned("eat", kFlaggable);
  // Three cases in one list: the null entry is skipped, the loose instant action runs and is
  // destroyed before the brain thinks, and the owned flaggable one is only switched on, so it logs
  // nothing.
  mandatory->make = [&] { return std::list<QVAction*>{nullptr, Loose("breathe"), eat}; };
  brain->make = [&] {
    log.calls.push_back("brain");
    return std::list<QVAction*>{};
  };
  agent->Think();
  EXPECT_EQ((Calls{"exe:breathe", "brain"}), log.calls);
  EXPECT_EQ((Calls{"breathe"}), log.destroyed);
  EXPECT_TRUE(eat->IsActive());
  EXPECT_EQ(1, mandatory->thinks);

  // Without a brain the mandatory brain still runs.
  agent->SetBrain(nullptr);
  agent->Think();
  EXPECT_EQ(2, mandatory->thinks);
  // Given back so that it is destroyed with the agent in TearDown; while detached it belongs to
  // nobody but the test.
  agent->SetBrain(brain);
}

// Each returned entry that is not the guard itself switches it off and runs its stop hook again,
// even when it is already off: three times other gives three stops. An empty list has nothing to
// compare with, so the guard stays on.
TEST_F(Thinker, RuleBoundActionIsSwitchedOffOncePerOtherReturnedAction) {
  TestAction* guard = Owned("guard", kRuleBound);
  TestAction* other = Owned("other", kInstant);
  struct Row {
    std::vector<QVAction*> returned;
    int deactivations;
    bool stays_on;
  };
  const std::vector<Row> rows = {
      {{guard, other}, 1, false},
      {{guard}, 0, true},
      {{}, 0, true},
      {{other, other, other}, 3, false},
      {{nullptr}, 1, false},  // a null entry is "another" entry too
  };
  for (const Row& row : rows) {
    log.calls.clear();
    // Brings the guard to active and started before each row, then clears the log so that only
    // stops caused by the thought are counted.
    guard->Activate();
    agent->Execute();  // started
    log.calls.clear();
    brain->next.assign(row.returned.begin(), row.returned.end());
    agent->Think();
    EXPECT_EQ(row.deactivations, log.Count("deact:guard")) << "returned " << row.returned.size();
    EXPECT_EQ(row.stays_on, guard->IsActive()) << "returned " << row.returned.size();
    guard->DeActivate();
    agent->Execute();
  }

  // A rule-bound instant action runs its OnExecute each time instead.
  TestAction* shout = Owned("shout", kInstantRuleBound);
  // Active but not started, so running it in that state would call the start hook. Two exe entries
  // show that it is switched off before each run, and an inactive action that is not flaggable
  // runs OnExecute.
  shout->Activate();
  log.calls.clear();
  brain->next = {other, other};
  agent->Think();
  EXPECT_EQ(2, log.Count("exe:shout"));
}

TEST_F(Thinker, ALoosePointerReturnedTwiceIsStartedAndDestroyedOnce) {
  TestAction* guard = Owned("guard", kRuleBound);
  guard->Activate();
  agent->Execute();
  log.calls.clear();
  TestAction* twice = Loose("twice");
  TestAction* owned = Owned("owned", kInstant);
  // The second entry of the loose pointer is neither run nor destroyed again, but it still counts
  // against the rule-bound guard, hence four stops for four entries.
  brain->make = [&] { return std::list<QVAction*>{twice, owned, twice, owned}; };
  agent->Think();
  EXPECT_EQ(1, log.Count("exe:twice"));
  EXPECT_EQ(2, log.Count("exe:owned")) << "owned ones run each time";
  EXPECT_EQ((Calls{"twice"}), log.destroyed);
  EXPECT_EQ(4, log.Count("deact:guard")) << "once per returned entry that is not the guard";
}

// A returned action's hook may think again, directly or through the engine
// step: each inner thought runs whole, and an action that an enclosing
// thought still holds is destroyed once, by that thought, after its hook.
TEST_F(Thinker, ThoughtsInsideAReturnedActionsHookDestroyItOnceAfterTheHook) {
  World().SetThinkProbability(100);
  QVAgent* other = new QVAgent(2);
  TestBrain* other_brain = new TestBrain();
  other->SetBrain(other_brain);
  other->Init();
  struct Row {
    const char* how;
    void (*think_again)(QVAgent*);
    // The hook thinks again at depths 0 and 1 and returns at depth 2. One inner thought per hook
    // gives 1 + 1 + 1 = 3 runs; an engine step makes both agents think, which gives 1 + 2 + 4 = 7.
    int n_runs;  // hooks run: the outer thought's and the inner ones'
  };
  const Row rows[] = {
      {"own Think", [](QVAgent* a) { a->Think(); }, 3},
      {"engine step", [](QVAgent*) { World().ProcessAgents(); }, 7},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.how);
    log = HookLog();
    TestAction* shared = Loose("shared");
    int depth = 0;
    shared->on_hook = [&](QVAgentInterface*) {
      if (depth == 2) return;
      ++depth;
      row.think_again(agent);
      --depth;
      // Checked at each level after the inner thoughts have returned: they ran the same loose
      // action but had to leave it to the outermost thought, since this hook is still on the
      // stack.
      EXPECT_TRUE(log.destroyed.empty()) << "destroyed under its own hook";
    };
    brain->next = {shared};
    other_brain->next = {shared};  // the same loose action from another brain
    agent->Think();
    EXPECT_EQ(row.n_runs, log.Count("exe:shared"));
    EXPECT_EQ((Calls{"shared"}), log.destroyed);
  }
  // TearDown removes agent 1 only.
  World().RemoveAgent(2);
}

// A living agent would have stopped the guard twice here, once per returned entry. Death in the
// first hook drops that step and the profiling sum, but the remaining entries still run and are
// destroyed, so nothing leaks.
TEST_F(Thinker, DyingInAHookStillReleasesTheRestButSwitchesNothingOff) {
  TestAction* guard = Owned("guard", kRuleBound);
  guard->Activate();
  agent->Execute();
  log.calls.clear();
  TestAction* fatal = Loose("fatal");
  fatal->on_hook = [](QVAgentInterface* a) { a->Die(); };
  brain->make = [&] { return std::list<QVAction*>{fatal, Loose("after")}; };
  World().m_dPROFILEThink = 0.0;
  agent->Think();
  EXPECT_EQ((Calls{"exe:fatal", "exe:after"}), log.calls);
  EXPECT_EQ((Calls{"fatal", "after"}), log.destroyed);
  EXPECT_TRUE(guard->IsActive());
  EXPECT_EQ(0.0, World().m_dPROFILEThink);
  EXPECT_TRUE(agent->IsDead());

  log.calls.clear();
  // On a dead agent Think, MandatoryThink and Execute return without calling the brain or a hook,
  // so the brain's count stays at 1.
  agent->Think();
  agent->MandatoryThink();
  EXPECT_FALSE(agent->Execute());
  EXPECT_TRUE(log.calls.empty());
  EXPECT_EQ(1, brain->thinks);
}

TEST_F(Thinker, AThrowingHookStillDestroysTheLooseEntries) {
  TestAction* owned = Owned("owned", kInstant);
  TestAction* thrower = Loose("thrower");
  thrower->on_hook = [](QVAgentInterface*) { throw std::runtime_error("hook failed"); };
  // The throw comes at the second of five entries. The loose ones are destroyed in list order
  // whether they had run or not, thrower once despite being listed twice, and the owned action is
  // spared.
  brain->make = [&] { return std::list<QVAction*>{Loose("before"), thrower, owned, Loose("after"), thrower}; };
  EXPECT_THROW(agent->Think(), std::runtime_error);
  EXPECT_EQ((Calls{"exe:before", "exe:thrower"}), log.calls);
  EXPECT_EQ((Calls{"before", "thrower", "after"}), log.destroyed);

  // The mandatory brain's active entries are left alone on the way out too.
  log.calls.clear();
  log.destroyed.clear();
  auto* mandatory = new TestBrain();
  agent->SetMandatoryBrain(mandatory);
  TestAction* busy = Loose("busy", kFlaggable);
  busy->Activate();
  TestAction* thrower2 = Loose("thrower2");
  thrower2->on_hook = [](QVAgentInterface*) { throw std::runtime_error("hook failed"); };
  mandatory->make = [&] { return std::list<QVAction*>{thrower2, busy, Loose("pending")}; };
  EXPECT_THROW(agent->Think(), std::runtime_error);
  EXPECT_EQ((Calls{"thrower2", "pending"}), log.destroyed);
  EXPECT_TRUE(busy->IsActive());
  // The mandatory brain's thought left it alone because it is active, and it is in no agent's
  // list, so the test is its last owner.
  delete busy;
}

TEST_F(Thinker, PerceptionsUpdateInOrderAfterVisionThenTheBrainThinks) {
  auto* thing = new QVThing(2);
  thing->SetPosition(0, 0, 3);
  thing->Init();
  agent->SetVisionRange(10);
  agent->SetVisionAngle(90);
  Calls order;
  auto* p1 = new TestPerception(nullptr, "p1");
  auto* p2 = new TestPerception(nullptr, "p2");
  p1->on_update = [&](QVAgentInterface& a) {
    order.push_back("p1");
    EXPECT_EQ(1, a.GetID());
  };
  p2->on_update = [&](QVAgentInterface&) { order.push_back("p2"); };
  agent->AddPerception(*p1);
  agent->AddPerception(*p2);
  brain->make = [&] {
    order.push_back("brain");
    return std::list<QVAction*>{};
  };
  agent->Think();
  EXPECT_EQ((Calls{"p1", "p2", "brain"}), order);
  // The perception counts what the agent sees during its Update. If vision were rebuilt
  // afterwards, this first thought would have shown it nothing.
  EXPECT_EQ(1, p1->seen_count) << "vision is rebuilt before perceptions";
  EXPECT_EQ(0.0, agent->GetTimeSinceLastThink()) << "first thought";
  agent->Think();
  EXPECT_GE(agent->GetTimeSinceLastThink(), 0.0);
  World().RemoveThing(2);
}

// The agent's Execute passes over inactive actions. Calling Execute on these two directly would
// run a stop hook and an OnExecute.
TEST_F(Thinker, ExecuteWithoutActiveActionsCallsNoHook) {
  Owned("idle", kFlaggable);
  Owned("quick", kInstant);
  EXPECT_FALSE(agent->Execute());
  EXPECT_TRUE(log.calls.empty());
}

// --- The engine step over all agents -------------------------------------

namespace {

// Agents each with a counting brain; some have an action under way.
class Population : public ::testing::Test {
 protected:
  // Some tests have already lost agents listed here; removing an identifier that is no longer
  // registered does nothing.
  void TearDown() override {
    for (int id : ids) World().RemoveAgent(id);
  }
  // Returns the brain, which the agent owns, so the pointer is good only while that agent is
  // registered. A busy agent's action is active but not started, so its first Execute logs act.
  TestBrain* Add(int id, bool busy) {
    auto* a = new QVAgent(id);
    auto* b = new TestBrain();
    a->SetBrain(b);
    if (busy) {
      auto* act = new TestAction(log, "busy" + std::to_string(id), kFlaggable);
      a->AddAction(*act);
      act->Activate();
    }
    a->Init();
    ids.push_back(id);
    return b;
  }
  HookLog log;
  std::vector<int> ids;
};

}  // namespace

// The draw is made even where the probability settles the outcome: two agents over five steps use
// ten numbers, and the eleventh must match.
TEST_F(Population, ThinkProbabilityHundredMakesEveryLivingAgentThink) {
  TestBrain* idle = Add(1, false);
  TestBrain* busy = Add(2, true);
  World().SetThinkProbability(100);
  QVSRand(3);
  ReferenceStream expected(3);
  for (int step = 0; step < 5; ++step) {
    World().ProcessAgents();
    expected.Next();
    expected.Next();
  }
  EXPECT_EQ(5, idle->thinks);
  EXPECT_EQ(5, busy->thinks);
  EXPECT_EQ(0, log.Count("exe:busy2")) << "thinking replaces executing";
  EXPECT_EQ(expected.Next(), QVRand()) << "one draw per living agent and step";
}

// The idle agent thinks because its Execute found nothing active. The busy one executes in all
// four steps: one start hook, then three OnExecute.
TEST_F(Population, ThinkProbabilityZeroThinksOnlyWithoutActiveActions) {
  TestBrain* idle = Add(1, false);
  TestBrain* busy = Add(2, true);
  World().SetThinkProbability(0);
  for (int step = 0; step < 4; ++step) World().ProcessAgents();
  EXPECT_EQ(4, idle->thinks);
  EXPECT_EQ(0, busy->thinks);
  EXPECT_EQ(1, log.Count("act:busy2"));
  EXPECT_EQ(3, log.Count("exe:busy2"));
}

TEST_F(Population, DefaultProbabilityThinksWhenTheDrawIsBelowOne) {
  // The agent must be busy: an idle one would think in each step whatever the draw.
  TestBrain* busy = Add(1, true);
  QVSRand(2024);
  ReferenceStream expected(2024);
  int expected_thinks = 0;
  for (int step = 0; step < 1000; ++step) {
    World().ProcessAgents();
    // Only a draw divisible by 100 makes it think, so about ten thoughts are to be expected in
    // 1000 steps.
    expected_thinks += expected.Next() % 100 < 1;
  }
  EXPECT_EQ(expected_thinks, busy->thinks);
  EXPECT_GT(expected_thinks, 0) << "choose a seed that makes it think at all";
  EXPECT_EQ(expected.Next(), QVRand());
}

// Agent 1 is dead and active and is removed; agent 3 is dead but inactive, so the step passes over
// it until it is active again. Neither draws a number.
TEST_F(Population, DeadAgentsAreRemovedByTheNextStepWithoutADraw) {
  Add(1, false);
  TestBrain* survivor = Add(2, false);
  Add(3, false);
  auto* dead = static_cast<QVAgent*>(World().GetObject(1));
  dead->Die();
  auto* sleeping = static_cast<QVAgent*>(World().GetObject(3));
  sleeping->Die();
  sleeping->SetActive(false);
  QVSRand(9);
  ReferenceStream expected(9);
  World().ProcessAgents();
  expected.Next();  // only the survivor draws
  EXPECT_EQ(expected.Next(), QVRand());
  EXPECT_EQ(nullptr, World().GetObject(1));
  EXPECT_EQ(sleeping, World().GetObject(3)) << "an inactive dead agent stays";
  EXPECT_EQ(1, survivor->thinks);
  sleeping->SetActive(true);
  World().ProcessAgents();
  EXPECT_EQ(nullptr, World().GetObject(3));
  EXPECT_EQ(1u, World().GetObjectMap()->size());
}

// The step goes by the object's real class and not by the type it reports; treating a plain thing
// as an agent would call functions it does not have.
TEST_F(Population, OnlyRealAgentsAreStepped) {
  TestBrain* agent = Add(2, false);
  auto* impostor = new QVThing(1);
  impostor->SetType(QVObjectType::AGENT);  // a script may change the kinds
  impostor->Init();
  QVSRand(11);
  ReferenceStream expected(11);
  World().ProcessAgents();
  expected.Next();
  EXPECT_EQ(expected.Next(), QVRand()) << "the impostor draws nothing";
  EXPECT_EQ(1, agent->thinks);
  EXPECT_EQ(impostor, World().GetObject(1));
  // Not made through Add, so its identifier is not in the list that TearDown works through.
  World().RemoveThing(1);
}

namespace {
class RenamedDeadAgent : public QVAgent {
 public:
  RenamedDeadAgent(int id, int answers) : QVAgent(id), m_nAnswer(answers) {}
  // The true identifier is given until the flag is set, so that Init registers the agent under 5;
  // after that it answers with that of another agent.
  int GetID() override { return registered ? m_nAnswer : QVAgent::GetID(); }
  bool registered = false;

 private:
  int m_nAnswer;
};
}  // namespace

// If the step asked the dead agent for its identifier, it would remove the living agent 7 and keep
// 5. It has to remove it by the identifier it is registered under.
TEST_F(Population, ADeadAgentAnsweringAnotherIdentifierRemovesOnlyItself) {
  Add(7, false);
  auto* odd = new RenamedDeadAgent(5, 7);
  odd->Init();
  odd->registered = true;
  odd->Die();
  World().ProcessAgents();
  EXPECT_EQ(nullptr, World().GetObject(5));
  ASSERT_NE(nullptr, World().GetObject(7));
}

TEST_F(Population, AgentsRemovedOrAddedDuringTheStepKeepTheWalkSound) {
  TestBrain* first = Add(1, false);
  Add(2, false);
  TestBrain* third = Add(3, false);
  first->make = [&] {
    // Agent 2 is the one the walk would visit next, so a walk that had already stored its place
    // would continue from a destroyed entry.
    World().RemoveAgent(2);
    auto* late = new QVAgent(4);
    late->SetBrain(new TestBrain());
    late->Init();
    ids.push_back(4);
    return std::list<QVAction*>{};
  };
  World().SetThinkProbability(100);
  World().ProcessAgents();
  EXPECT_EQ(nullptr, World().GetObject(2));
  EXPECT_EQ(1, third->thinks);
  auto* late = static_cast<QVAgent*>(World().GetObject(4));
  ASSERT_NE(nullptr, late);
  EXPECT_EQ(1, static_cast<TestBrain*>(late->GetBrain())->thinks) << "visited in the same walk";
}

// The exception leaves ProcessAgents and ends that step before agent 2 is reached. The next step
// visits both agents as usual, and neither has been lost from the registry.
TEST_F(Population, AThrowingBrainLeavesTheRegistryUsable) {
  TestBrain* thrower = Add(1, false);
  TestBrain* next = Add(2, false);
  bool fail = true;
  thrower->make = [&]() -> std::list<QVAction*> {
    if (fail) throw std::runtime_error("brain failed");
    return {};
  };
  World().SetThinkProbability(100);
  EXPECT_THROW(World().ProcessAgents(), std::runtime_error);
  EXPECT_EQ(0, next->thinks);
  fail = false;
  World().ProcessAgents();
  EXPECT_EQ(1, next->thinks);
  EXPECT_EQ(2u, World().GetObjectMap()->size());
}

TEST_F(Population, TheStepClearsAndTheThoughtsFillTheProfilingSums) {
  Add(1, false);
  // Values far above what one step can take: had the step added to them instead of clearing them
  // first, each sum would be at least 5.0.
  World().m_dPROFILEVision = 5.0;
  World().m_dPROFILEUpdatePerceptions = 5.0;
  World().m_dPROFILEThink = 5.0;
  World().ProcessAgents();
  EXPECT_LT(World().m_dPROFILEVision, 1.0);
  EXPECT_LT(World().m_dPROFILEUpdatePerceptions, 1.0);
  EXPECT_LT(World().m_dPROFILEThink, 1.0);
  EXPECT_GE(World().m_dPROFILEThink, 0.0);
}
