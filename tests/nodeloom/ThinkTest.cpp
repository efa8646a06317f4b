/*
 * Checks single reasoning steps of a node grid brain: objects in the agent's vision give
 * perception values, which pass over weighted connections from column to column until action
 * components propose copies of their actions. A fixture wires one four-column grid for most of the
 * tests; two later ones wire their own, and the last lets the agent run the whole step. Vision has
 * to be set before thinking, and a test that calls the brain directly deletes the proposals
 * itself.
 */
#include <gtest/gtest.h>

#include <list>
#include <memory>
#include <string>
#include <vector>

#include "NodeloomFixtures.h"
#include "quarvel/QVThing.h"
#include "quarvel/QVWorld.h"
#include "quarvel/nodeloom/QVNLComponentAction.h"
#include "quarvel/nodeloom/QVNLComponentMax.h"
#include "quarvel/nodeloom/QVNLComponentPerception.h"
#include "quarvel/nodeloom/QVNLComponentThreshold.h"
#include "quarvel/nodeloom/QVNLGrid.h"
#include "quarvel/nodeloom/QVNodeloom.h"

using namespace quarvel;
using nodeloom_test::ActionLog;
using nodeloom_test::NewActionComponent;
using nodeloom_test::NewPerceptionComponent;
using nodeloom_test::OutputCapture;
using nodeloom_test::TestAction;
using nodeloom_test::TestAgent;
using nodeloom_test::TestParamPerception;
using nodeloom_test::TestPerception;

namespace {

std::vector<TestAction*> Proposals(const std::list<QVAction*>& list) {
  std::vector<TestAction*> out;
  for (QVAction* a : list) out.push_back(dynamic_cast<TestAction*>(a));
  return out;
}

void Release(const std::list<QVAction*>& list) {
  for (QVAction* a : list) delete a;
}

// The worked grid: alpha 2, beta 2, height 1.
//   (0,0) perception "seen" (10 -> 0.5, 11 -> 0.9) -w1-> (1,0) MAX
//   -w0.5-> (2,0) THRESHOLD -w1-> (3,0) action "eat"
class WorkedGridTest : public ::testing::Test {
 protected:
  void SetUp() override {
    seen = new TestParamPerception("seen");
    seen->SetMapValue(10, 0.5f);
    seen->SetMapValue(11, 0.9f);
    eat = new TestAction("eat", &log);
    agent.AddPerception(*seen);
    agent.AddAction(*eat);
    // Built as the grid builds its copies: not owned by the agent.
    eat->SetOwnedByAgent(false);

    brain = QVNodeloom::Create(1);
    agent.SetBrain(brain);
    brain->SetGrid(new QVNLGrid());
    grid = brain->GetGrid();
    // Two alpha and two beta columns of one row give columns 0 to 3; 0 and 1 run per visible
    // object, 2 and 3 once per step.
    grid->GenerateEmpty(2, 2, 1);
    grid->AddComponent(NewPerceptionComponent(seen), 0, 0);
    grid->AddComponent(new QVNLComponentMax(), 1, 0);
    grid->AddComponent(new QVNLComponentThreshold(), 2, 0);
    grid->AddComponent(NewActionComponent(eat), 3, 0);
    grid->AddConnection(0, 0, 1, 0, 1.0f, 0);
    grid->AddConnection(1, 0, 2, 0, 0.5f, 0);
    grid->AddConnection(2, 0, 3, 0, 1.0f, 0);
  }
  // Undoes the flag cleared in SetUp while the fixture's members still live, because the agent is
  // destroyed only after this returns.
  void TearDown() override { eat->SetOwnedByAgent(true); }

  std::string Printed() {
    OutputCapture capture;
    brain->Print();
    return capture.Text();
  }

  // Declared before the agent so that it is destroyed after it: actions destroyed along with the
  // agent still write here.
  ActionLog log;
  TestAgent agent{1};
  TestParamPerception* seen = nullptr;
  TestAction* eat = nullptr;
  QVNodeloom* brain = nullptr;  // the agent's
  QVNLGrid* grid = nullptr;
};

TEST_F(WorkedGridTest, MaximumSelectsTheNearestObjectAndTheActionFiresOnce) {
  agent.SetVision({10, 11});
  const std::list<QVAction*> proposed = brain->Think();
  ASSERT_EQ(proposed.size(), 1u);
  TestAction* copy = Proposals(proposed)[0];
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy, eat) << "a copy made by the action's Clone";
  EXPECT_EQ(copy->GetName(), "eat");
  EXPECT_EQ(copy->GetClassification(), 1.0f);
  EXPECT_EQ(eat->GetClassification(), 1.0f);
  EXPECT_EQ(eat->GetActivationValue(), 1.0f);
  EXPECT_FALSE(copy->IsOwnedByAgent());
  EXPECT_EQ(grid->GetActionList(), proposed);
  // Each pair is input, then output. The perception has no incoming connection, so its input stays
  // 0 and its output is the 0.9 of object 11.
  EXPECT_EQ(Printed(),
            "\nNumber of connections: 3\n"
            "seen(0, 0) 0.000000/0.900000; MAX(1, 0) 0.900000/1.000000; "
            "THRESHOLD(2, 0) 0.500000/1.000000; eat(3, 0) 1.000000/1.000000; \n");
  Release(proposed);
}

TEST_F(WorkedGridTest, EmptyVisionListRunsOnlyTheBetaColumns) {
  agent.SetVision({});
  const std::list<QVAction*> proposed = brain->Think();
  EXPECT_TRUE(proposed.empty());
  EXPECT_EQ(log.clones, 0);
  EXPECT_EQ(Printed(),
            "\nNumber of connections: 3\n"
            "seen(0, 0) 0.000000/0.000000; MAX(1, 0) 0.000000/0.000000; "
            "THRESHOLD(2, 0) 0.000000/0.000000; eat(3, 0) 0.000000/0.000000; \n");
}

// The new connection runs from column 3 back to column 2, so its value cannot arrive in the step
// that makes it. The second step, with recursion off, leaves the pending 0.25 in place, and the
// third delivers it.
TEST_F(WorkedGridTest, BackwardConnectionDeliversInTheNextStepOnlyWhileRecursive) {
  grid->AddConnection(3, 0, 2, 0, 0.25f, 0);
  agent.SetVision({10, 11});
  Release(brain->Think());  // the action's output 1 waits at the threshold as 0.25
  agent.SetVision({});
  grid->SetRecursive(false);
  EXPECT_TRUE(brain->Think().empty()) << "pending values are not processed";
  grid->SetRecursive(true);
  const std::list<QVAction*> proposed = brain->Think();
  ASSERT_EQ(proposed.size(), 1u) << "0.25 reaches the threshold before it computes";
  EXPECT_EQ(grid->GetComponent(2, 0)->GetInput(), 0.25f);
  Release(proposed);
}

// The flag also counts at the moment of sending: with recursion off while the action fires,
// turning it on afterwards finds no value to deliver.
TEST_F(WorkedGridTest, WithoutRecursionBackwardValuesAreDropped) {
  grid->AddConnection(3, 0, 2, 0, 0.25f, 0);
  grid->SetRecursive(false);
  agent.SetVision({10, 11});
  Release(brain->Think());
  grid->SetRecursive(true);
  agent.SetVision({});
  EXPECT_TRUE(brain->Think().empty()) << "nothing was queued";
}

TEST_F(WorkedGridTest, RefusedActionIsNotProposedButItsActivationValueIsSet) {
  auto* picky = new TestAction("picky", &log, false);
  agent.AddAction(*picky);
  // An accepted action would get the magnitude of its input, 1, so finding 0.125 afterwards shows
  // that the classification was left alone.
  picky->SetClassification(0.125f);
  // The connection into this cell outlives the replacement: the activation value 1 still arrives
  // over it. The old action must live on too, since TearDown writes to it.
  grid->AddComponent(NewActionComponent(picky), 3, 0);  // replaces "eat"
  agent.SetVision({10, 11});
  EXPECT_TRUE(brain->Think().empty());
  EXPECT_EQ(picky->GetClassification(), 0.125f);
  EXPECT_EQ(picky->GetActivationValue(), 1.0f);
  EXPECT_EQ(log.clones, 0);
}

TEST_F(WorkedGridTest, EachThinkStartsAFreshProposalList) {
  agent.SetVision({10, 11});
  const std::list<QVAction*> first = brain->Think();
  const std::list<QVAction*> second = brain->Think();
  ASSERT_EQ(first.size(), 1u);
  ASSERT_EQ(second.size(), 1u);
  // The first copy is still alive here, so two different addresses mean two objects and not reused
  // memory.
  EXPECT_NE(first.front(), second.front());
  EXPECT_EQ(grid->GetActionList(), second);
  Release(first);
  Release(second);
}

TEST_F(WorkedGridTest, ThinkNeedsAGridAndAnAgentInterface) {
  QVNodeloom uninstalled;
  uninstalled.SetGrid(new QVNLGrid());
  EXPECT_TRUE(uninstalled.Think().empty());
  QVNodeloom gridless;
  gridless.SetAgentInterface(&agent);
  EXPECT_TRUE(gridless.Think().empty());
  agent.SetVision({10, 11});
  // With objects in view this grid would propose an action, so the zero clone count shows that the
  // action did not fire.
  EXPECT_FALSE(grid->Compute(nullptr));
  EXPECT_EQ(log.clones, 0);
}

// Proposals come column by column, and an alpha action once per object and sweep.
TEST(ThinkStep, ProposalsInColumnOrderWithMagnitudeAsClassification) {
  ActionLog log;
  TestAgent agent(1);
  auto* seen = new TestParamPerception("seen");
  seen->SetMapValue(10, 0.5f);
  seen->SetMapValue(11, 0.0f);
  // Negative so that the two results differ: classification takes the magnitude 0.4, the
  // activation value keeps -0.4.
  auto* energy = new TestPerception("energy", -0.4f);
  auto* early = new TestAction("early", &log);
  auto* late = new TestAction("late", &log);
  agent.AddPerception(*seen);
  agent.AddPerception(*energy);
  agent.AddAction(*early);
  agent.AddAction(*late);
  QVNodeloom* brain = QVNodeloom::Create(1);
  agent.SetBrain(brain);
  brain->SetGrid(new QVNLGrid());
  QVNLGrid& grid = *brain->GetGrid();
  grid.GenerateEmpty(2, 2, 1);
  grid.AddComponent(NewPerceptionComponent(seen), 0, 0);
  // Column 1 is alpha, so this action is computed for each object in both sweeps; the one in
  // column 3 runs once.
  grid.AddComponent(NewActionComponent(early), 1, 0);
  grid.AddComponent(NewPerceptionComponent(energy), 2, 0);
  grid.AddComponent(NewActionComponent(late), 3, 0);
  grid.AddConnection(0, 0, 1, 0, 1.0f, 0);
  grid.AddConnection(2, 0, 3, 0, 1.0f, 0);

  agent.SetVision({10, 11});
  const std::list<QVAction*> proposed = brain->Think();
  std::vector<std::string> names;
  std::vector<float> classes;
  for (TestAction* t : Proposals(proposed)) {
    names.push_back(t->GetName());
    classes.push_back(t->GetClassification());
  }
  // Object 10 in each sweep proposes "early"; object 11 gives input 0.
  EXPECT_EQ(names, (std::vector<std::string>{"early", "early", "late"}));
  EXPECT_EQ(classes, (std::vector<float>{0.5f, 0.5f, 0.4f}));
  EXPECT_EQ(late->GetActivationValue(), -0.4f);
  EXPECT_EQ(log.clones, 3);
  Release(proposed);
}

// Through the agent's own thought: the agent runs the copies and destroys them.
TEST(ThinkStep, AgentRunsAndDestroysTheProposedCopies) {
  // The log and the things are declared outside the inner block: they outlive the agent, and the
  // destruction count can be read after it is gone.
  ActionLog log;
  QVThing near_thing(10), far_thing(11);
  near_thing.SetPosition(0.0f, 0.0f, 1.0f);
  far_thing.SetPosition(0.0f, 0.0f, 2.0f);
  near_thing.Init();
  far_thing.Init();
  {
    TestAgent agent(1);
    agent.SetVisionRange(10.0f);
    agent.SetVisionAngle(90.0f);
    auto* seen = new TestParamPerception("seen");
    seen->SetMapValue(10, 0.5f);
    seen->SetMapValue(11, 0.9f);
    auto* eat = new TestAction("eat", &log);
    agent.AddPerception(*seen);
    agent.AddAction(*eat);
    agent.Init();
    QVNodeloom* brain = QVNodeloom::Create(1);
    agent.SetBrain(brain);
    brain->SetGrid(new QVNLGrid());
    QVNLGrid& grid = *brain->GetGrid();
    grid.GenerateEmpty(1, 1, 1);
    grid.AddComponent(NewPerceptionComponent(seen), 0, 0);
    grid.AddComponent(NewActionComponent(eat), 1, 0);
    grid.AddConnection(0, 0, 1, 0, 1.0f, 0);

    agent.Think();
    EXPECT_EQ(agent.GetVisionList(), (std::list<int>{10, 11}));
    // Both objects pass on in the second sweep: the action sums 0.5 + 0.9.
    EXPECT_FLOAT_EQ(eat->GetActivationValue(), 1.4f);
    EXPECT_EQ(log.clones, 1);
    EXPECT_EQ(log.executed, 1);
    EXPECT_EQ(log.destroyed, 1) << "the copy is not owned by the agent";
  }
  EXPECT_EQ(log.destroyed, 2) << "the agent destroys its own action";
}

}  // namespace
