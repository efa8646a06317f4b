/*
 * Checks how grids and whole brains are compared, crossed, mutated and cloned. The random
 * operations share one process-wide stream, so a test records the draws of a seed, seeds again,
 * runs the operation and works out the expected result from the recorded numbers. Drawing once
 * more and comparing with the next recorded number shows how many draws were used. The brain tests
 * add two agents with equally named perceptions and actions, to see which agent a copied component
 * is bound to.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "NodeloomFixtures.h"
#include "quarvel/nodeloom/QVNLComponentAction.h"
#include "quarvel/nodeloom/QVNLComponentMax.h"
#include "quarvel/nodeloom/QVNLComponentPerception.h"
#include "quarvel/nodeloom/QVNLComponentThreshold.h"
#include "quarvel/nodeloom/QVNLConnection.h"
#include "quarvel/nodeloom/QVNLGrid.h"
#include "quarvel/nodeloom/QVNodeloom.h"
#include "quarvel/qvrandom.h"

using namespace quarvel;
using nodeloom_test::CountedComponent;
using nodeloom_test::Link;
using nodeloom_test::Links;
using nodeloom_test::NewActionComponent;
using nodeloom_test::NewPerceptionComponent;
using nodeloom_test::OutputCapture;
using nodeloom_test::Print;
using nodeloom_test::Probability;
using nodeloom_test::TestAction;
using nodeloom_test::TestAgent;
using nodeloom_test::TestParamPerception;
using nodeloom_test::TestPerception;

namespace {

// Leaves the shared stream n draws past the seed, so the caller has to seed again before running
// the operation under test. Asking for one draw more than the operation uses gives the value that
// should come next.
std::vector<int> Draws(unsigned int seed, int n) {
  QVSRand(seed);
  std::vector<int> out;
  for (int i = 0; i < n; ++i) out.push_back(QVRand());
  return out;
}

// Alpha 2, beta 2, height 2 with thresholds in every cell of one parent.
std::unique_ptr<QVNLGrid> FilledGrid(unsigned groups = 1) {
  // The width is alpha plus beta, so columns 0 to 3. Cells are filled before a connection is
  // added, because a connection whose origin cell is empty is not linked to a component.
  auto grid = std::make_unique<QVNLGrid>();
  grid->SetNumberOfGroups(groups);
  grid->GenerateEmpty(2, 2, 2);
  for (unsigned x = 0; x < 4; ++x) {
    for (unsigned y = 0; y < 2; ++y) grid->AddComponent(new QVNLComponentThreshold(), x, y);
  }
  return grid;
}

// A grid with one possible random position, (1,0) -> (1,0): alpha 1, beta 1,
// height 1. A random choice there draws y1, y2, p, x1, x2.
std::unique_ptr<QVNLGrid> SingleCellPair() {
  auto grid = std::make_unique<QVNLGrid>();
  grid->GenerateEmpty(1, 1, 1);
  grid->AddComponent(new QVNLComponentThreshold(), 1, 0);
  return grid;
}

// A position in both grids counts the difference of its weights, 0.5 - (-0.25) = 0.75, and a
// position in only one counts that weight's magnitude, adding 0.375 and 0.125 for 1.25. A null
// grid counts as empty, leaving 0.5 + 0.375. The weights are binary fractions, so the sums are
// exact.
TEST(Distance, ComparesWeightsByOriginCellAndDestination) {
  auto a = FilledGrid();
  auto b = FilledGrid();
  EXPECT_EQ(a->GetDistance(b.get()), 0.0) << "empty grids";
  a->AddConnection(0, 0, 1, 0, 0.5f, 0);
  b->AddConnection(0, 0, 1, 0, -0.25f, 0);
  EXPECT_EQ(a->GetDistance(b.get()), 0.75);
  a->AddConnection(2, 1, 3, 0, -0.375f, 0);  // only in a
  b->AddConnection(1, 1, 2, 0, 0.125f, 0);   // only in b
  EXPECT_EQ(a->GetDistance(b.get()), 0.75 + 0.375 + 0.125);
  EXPECT_EQ(b->GetDistance(a.get()), 0.75 + 0.375 + 0.125);
  EXPECT_EQ(a->GetDistance(a.get()), 0.0);
  std::unique_ptr<QVNLGrid> copy(a->Clone(1));
  EXPECT_EQ(a->GetDistance(copy.get()), 0.0);
  EXPECT_EQ(a->GetDistance(nullptr), 0.5 + 0.375);
}

TEST(Distance, SumsFloatTermsInDouble) {
  auto a = FilledGrid();
  auto b = FilledGrid();
  a->AddConnection(0, 0, 1, 0, 0.1f, 0);
  b->AddConnection(0, 0, 1, 0, 0.3f, 0);
  a->AddConnection(0, 1, 1, 1, 0.7f, 0);
  // The difference is rounded to float before it is widened; formed in double it would keep one
  // more bit and fail the exact comparison.
  const float term = 0.3f - 0.1f;  // formed in single precision
  EXPECT_EQ(a->GetDistance(b.get()), static_cast<double>(term) + static_cast<double>(0.7f));
}

TEST(Distance, ConnectionsOfEmptyCellsAndCellsOutsideTheOtherGridDoNotCount) {
  auto a = FilledGrid();
  QVNLGrid sparse;
  sparse.GenerateEmpty(2, 2, 2);
  // The grid holds this connection but no component lists it, and the distance is read from the
  // components' lists, so both directions give 0.
  sparse.AddConnection(0, 0, 1, 0, 0.5f, 0);  // its origin cell is empty: not linked
  EXPECT_EQ(a->GetDistance(&sparse), 0.0);
  EXPECT_EQ(sparse.GetDistance(a.get()), 0.0);

  QVNLGrid small;
  small.GenerateEmpty(1, 1, 1);
  small.AddComponent(new QVNLComponentThreshold(), 0, 0);
  small.AddConnection(0, 0, 1, 0, 0.25f, 0);
  a->AddConnection(3, 1, 2, 1, 0.5f, 0);  // outside the small grid
  EXPECT_EQ(a->GetDistance(&small), 0.5 + 0.25) << "reads no cell outside the small grid";
  // The walk covers the calling grid's cells: from the small grid the 0.5 leaving (3,1) is not
  // met, so the distance need not be symmetric when sizes differ.
  EXPECT_EQ(small.GetDistance(a.get()), 0.25);
}

// An even draw takes the group from the other parent and an odd one from this grid. Seed 3 draws
// 48 and seed 1 draws 41, so the two rounds cover both outcomes.
TEST(Crossover, OneGroupTakesAllConnectionsFromOneParent) {
  for (unsigned seed : {3u, 1u}) {
    const std::vector<int> draws = Draws(seed, 2);
    const bool other = draws[0] % 2 == 0;  // 48 is even, 41 odd
    auto self = FilledGrid();
    auto mate = FilledGrid();
    self->AddConnection(0, 0, 1, 0, 0.25f, 0);
    mate->AddConnection(0, 1, 1, 1, 0.5f, 0);
    QVSRand(seed);
    std::unique_ptr<QVNLGrid> child(self->GroupCrossover(mate.get(), 5));
    EXPECT_EQ(QVRand(), draws[1]) << "one draw per group";
    const std::vector<Link> expected = {other ? Link{0, 1, 1, 1, 0.5f, 0} : Link{0, 0, 1, 0, 0.25f, 0}};
    EXPECT_EQ(Links(*child), expected) << "seed " << seed;
  }
}

// A connection is chosen by its group in its own parent. For (0,0) -> (3,0) the other's version
// has group 0 and this grid's has group 1, so both qualify; the other parent is handled first, and
// 0.5 then overwrites 0.6 in its place. For (0,1) -> (1,1) the groups are the other way round,
// neither qualifies, and the child has no such connection.
TEST(Crossover, GroupsDecideWhichVersionOfAPositionTheChildGets) {
  // Seed 5 draws 54 (even: group 0 from the other parent), then 28693 (odd:
  // group 1 from this grid).
  const std::vector<int> draws = Draws(5, 3);
  ASSERT_EQ(draws[0] % 2, 0);
  ASSERT_EQ(draws[1] % 2, 1);
  auto self = FilledGrid(2);
  auto mate = FilledGrid(2);
  const struct {
    unsigned x1, y1, x2, y2;
    float self_weight;
    unsigned self_group;
    float mate_weight;
    unsigned mate_group;
  } places[] = {
      {0, 0, 1, 0, 0.1f, 0, 0.2f, 0},  // other's version
      {0, 0, 2, 0, 0.3f, 1, 0.4f, 1},  // this grid's version
      {0, 0, 3, 0, 0.5f, 1, 0.6f, 0},  // both taken: this grid's replaces
      {0, 1, 1, 1, 0.7f, 0, 0.8f, 1},  // neither taken
      {0, 1, 2, 1, 0.9f, 7, 0.9f, 5},  // groups beyond the number: left out
  };
  for (const auto& p : places) {
    self->AddConnection(p.x1, p.y1, p.x2, p.y2, p.self_weight, p.self_group);
    mate->AddConnection(p.x1, p.y1, p.x2, p.y2, p.mate_weight, p.mate_group);
  }
  mate->AddComponent(new QVNLComponentMax(), 1, 1);  // components come from this grid only
  QVSRand(5);
  std::unique_ptr<QVNLGrid> child(self->GroupCrossover(mate.get(), 5));
  EXPECT_EQ(QVRand(), draws[2]);
  const std::vector<Link> expected = {
      Link{0, 0, 1, 0, 0.2f, 0},  // other parent's, in its list order
      Link{0, 0, 3, 0, 0.5f, 1},  // added from the other, then replaced in place
      Link{0, 0, 2, 0, 0.3f, 1},
  };
  EXPECT_EQ(Links(*child), expected);
  EXPECT_EQ(Print(*child).substr(26), Print(*self).substr(26)) << "cells as this grid's";
  EXPECT_EQ(child->GetNumberOfGroups(), 2u);
  EXPECT_EQ(child->GetComponent(0, 0)->GetConnectionList().size(), 3u) << "linked in the child";
}

TEST(Crossover, OtherParentsConnectionsThatDoNotFitAreLeftOut) {
  auto self = FilledGrid();
  QVNLGrid big;
  big.GenerateEmpty(3, 3, 3);
  // The big grid has no components, so the child must take connections from the grid's own list
  // and not from component lists. The child's rows 0 to 1 and columns 0 to 3 limit what is kept.
  big.AddConnection(0, 2, 1, 2, 0.5f, 0);  // row 2 is outside the child
  big.AddConnection(2, 0, 5, 0, 0.5f, 0);  // column 5 too
  big.AddConnection(0, 0, 1, 0, 0.5f, 0);
  std::unique_ptr<QVNLGrid> child;
  for (unsigned seed = 3;; ++seed) {  // seed 3 draws even: take the other parent's
    if (Draws(seed, 1)[0] % 2 == 0) {
      QVSRand(seed);
      child.reset(self->GroupCrossover(&big, 1));
      break;
    }
  }
  EXPECT_EQ(Links(*child), (std::vector<Link>{Link{0, 0, 1, 0, 0.5f, 0}}));
  std::unique_ptr<QVNLGrid> lonely(self->GroupCrossover(nullptr, 1));
  EXPECT_EQ(lonely->GetWidth(), 4u);
}

TEST(Mutate, AddsOnlyWeightsInZeroToOne) {
  int added = 0;
  for (unsigned seed = 1; seed < 200; ++seed) {
    auto grid = FilledGrid(3);
    QVSRand(seed);
    grid->Mutate(0, 1);
    for (const QVNLConnection* c : grid->GetConnectionList()) {
      ++added;
      EXPECT_GE(c->GetWeight(), 0.0f);
      EXPECT_LE(c->GetWeight(), 1.0f);
      EXPECT_LT(c->GetGroup(), 3u);
    }
  }
  // Guards against passing with nothing checked, since the assertions in the loop run only for
  // added connections.
  EXPECT_GT(added, 30);
}

TEST(Mutate, AddDrawsPositionsThenAnUnsignedWeightThenTheGroup) {
  // Draws: op, y1, y2, p, x1, x2 (beta space only), weight, group.
  unsigned seed = 1;
  while (Draws(seed, 1)[0] % 3 != 0) ++seed;
  // Seed 1 draws 41, remainder 2, so the search stops at seed 2 with 45, remainder 0, an addition.
  // Eight draws are used and the ninth is the one expected next.
  const std::vector<int> draws = Draws(seed, 9);
  auto grid = SingleCellPair();
  grid->SetNumberOfGroups(3);
  QVSRand(seed);
  grid->Mutate(0, 1);
  EXPECT_EQ(QVRand(), draws[8]) << "seed " << seed;
  const std::vector<Link> expected = {
      Link{1, 0, 1, 0, Probability(draws[6]), static_cast<unsigned>(draws[7] % 3)}};
  EXPECT_EQ(Links(*grid), expected) << "seed " << seed;
}

TEST(Mutate, RemoveOrPerturbOnAGridWithoutConnectionsEndsTheRun) {
  // Seed 1 first draws 41: 41 % 3 = 2, a perturbation.
  const std::vector<int> draws = Draws(1, 2);
  ASSERT_EQ(draws[0] % 3, 2);
  auto grid = FilledGrid();
  QVSRand(1);
  // Only the operation draw is used: with nothing to change, the run stops instead of trying the
  // next mutation, which might have added a connection.
  grid->Mutate(0, 5);
  EXPECT_TRUE(grid->GetConnectionList().empty());
  EXPECT_EQ(QVRand(), draws[1]) << "the other four mutations are not done";
}

// An odd sign draw adds the step and an even one subtracts it. 0.9 + 0.645 = 1.545 is cut to 1 and
// -0.8 - 0.555 = -1.355 to -1, while -0.2 + 0.645 stays as it is.
TEST(Mutate, PerturbationsClampToPlusMinusOne) {
  const struct {
    unsigned seed;
    float weight, expected;
  } cases[] = {
      {11, 0.9f, 1.0f},    // op 2, k 0, step +0.645 (sign draw 4989 odd)
      {9, -0.8f, -1.0f},   // op 2, k 0, step -0.555 (sign draw 22398 even)
      {11, -0.2f, -0.2f + Probability(21136)},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(Draws(c.seed, 1)[0] % 3, 2);
    auto grid = SingleCellPair();
    grid->AddConnection(1, 0, 1, 0, c.weight, 0);
    QVSRand(c.seed);
    grid->Mutate(0, 1);
    ASSERT_EQ(grid->GetConnectionList().size(), 1u);
    EXPECT_EQ(grid->GetConnectionList().front()->GetWeight(), c.expected) << "seed " << c.seed;
  }
}

TEST(Mutate, RemovalUnlinksAndDestroysTheConnection) {
  ASSERT_EQ(Draws(6, 1)[0] % 3, 1);  // 58: a removal
  auto grid = SingleCellPair();
  grid->AddConnection(1, 0, 1, 0, 0.5f, 0);
  QVSRand(6);
  grid->Mutate(0, 1);
  EXPECT_TRUE(grid->GetConnectionList().empty());
  // The connection sits in the grid's list and in its origin component's list; it has to leave
  // both, or the component would keep a pointer to a destroyed object.
  EXPECT_TRUE(grid->GetComponent(1, 0)->GetConnectionList().empty());
}

// The old sign is dropped: the step is added to the magnitude 0.3, and a sum of 0 or less removes
// the connection, which spares the last draw, so 7 instead of 8. A sum above 1 is cut to 1, as in
// 0.9 + 0.839, before a new sign is drawn: odd is positive, even negative.
TEST(Mutate1, StepMovesTheMagnitudeAndDrawsTheSign) {
  // Draws: y1, y2, p, x1, x2, step, step sign, then the new weight's sign
  // (kept connection) or the group (new connection).
  const struct {
    unsigned seed;
    bool present;
    float weight;
    int expected_count;
    float expected;
    int draws;
  } cases[] = {
      // step 15724 negated (11478 even): 0.3 - 0.480 <= 0 removes it
      {1, true, -0.3f, 0, 0.0f, 7},
      // step +14369 (3609 odd); 5940 even negates: -(0.3 + 0.439)
      {9, true, -0.3f, 1, -(0.3f + Probability(14369)), 8},
      // step +10443 (497 odd); 8867 odd keeps the sign positive
      {8, true, -0.3f, 1, 0.3f + Probability(10443), 8},
      // step +27504 caps at 1; 20576 even negates
      {4, true, 0.9f, 1, -1.0f, 8},
      // free position: the signed step itself, group 29358 % 1
      {1, false, 0.0f, 1, -Probability(15724), 8},
  };
  for (const auto& c : cases) {
    const std::vector<int> draws = Draws(c.seed, c.draws + 1);
    auto grid = SingleCellPair();
    if (c.present) grid->AddConnection(1, 0, 1, 0, c.weight, 0);
    QVSRand(c.seed);
    grid->Mutate1(0, 1);
    EXPECT_EQ(QVRand(), draws[static_cast<std::size_t>(c.draws)]) << "seed " << c.seed;
    ASSERT_EQ(grid->GetConnectionList().size(), static_cast<std::size_t>(c.expected_count))
        << "seed " << c.seed;
    EXPECT_EQ(grid->GetComponent(1, 0)->GetConnectionList().size(),
              static_cast<std::size_t>(c.expected_count));
    if (c.expected_count) {
      EXPECT_EQ(grid->GetConnectionList().front()->GetWeight(), c.expected) << "seed " << c.seed;
    }
  }
}

// Two agents with grid perceptions and actions of the same names.
class BrainCopyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (TestAgent* agent : {&source, &target}) {
      auto* seen = new TestParamPerception("seen");
      // The two energies differ, so the value a cloned perception component reads tells which
      // agent it is bound to.
      auto* energy = new TestPerception("energy", agent == &source ? 0.2f : 0.7f);
      auto* eat = new TestAction("eat");
      agent->AddPerception(*seen);
      agent->AddPerception(*energy);
      agent->AddAction(*eat);
      agent->Init();
      seens.push_back(seen);
      eats.push_back(eat);
    }
    brain = QVNodeloom::Create(21);
    // The agent owns the brain from here on, so the fixture keeps a plain pointer and does not
    // delete it.
    source.SetBrain(brain);
    brain->RegisterComponent(NewPerceptionComponent(seens[0]));
    brain->RegisterComponent(NewPerceptionComponent(
        dynamic_cast<QVNLPerception*>(source.GetPerception("energy"))));
    brain->RegisterComponent(NewActionComponent(eats[0]));
    brain->RegisterComponent(new QVNLComponentThreshold());
    // SetGrid lends the grid the prototype list that GenerateRandom takes its components from, so
    // it has to come before the generation.
    brain->SetGrid(new QVNLGrid());
    QVSRand(77);
    brain->GetGrid()->GenerateRandom(21, 6, 6, 1, 1, 1);
    // Cell (0,0) holds the component of "seen", so this stores 4 on the source's perception, and a
    // clone must carry it to the target's.
    brain->GetGrid()->GetComponent(0, 0)->SetParameterValue(4);
  }

  static std::string PrintBrain(QVNodeloom& b) {
    OutputCapture capture;
    b.Print();
    return capture.Text();
  }

  TestAgent source{21};
  TestAgent target{22};
  std::vector<TestParamPerception*> seens;
  std::vector<TestAction*> eats;
  QVNodeloom* brain = nullptr;
};

TEST_F(BrainCopyTest, CloneRebindsEveryComponentByNameAndDrawsNothing) {
  const std::string before = PrintBrain(*brain);
  QVSRand(5);
  const int next = QVRand();
  QVSRand(5);
  std::unique_ptr<QVBrain> copy_base(brain->Clone(22));
  EXPECT_EQ(QVRand(), next) << "Clone draws nothing";
  QVNodeloom* copy = QVNodeloom::Cast(copy_base.get());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->GetAgentInterface(), nullptr);
  EXPECT_TRUE(copy->Think().empty());
  EXPECT_EQ(PrintBrain(*copy), before);
  EXPECT_EQ(PrintBrain(*brain), before) << "the source is unchanged";
  EXPECT_EQ(copy->GetDistance(brain), 0.0);
  EXPECT_EQ(copy->GetNumberOfConnections(), brain->GetNumberOfConnections());
  EXPECT_NE(copy->GetGrid(), brain->GetGrid());

  QVNLGrid& grid = *copy->GetGrid();
  EXPECT_EQ(grid.GetComponent(0, 0)->GetParameterValue(), 4);
  EXPECT_EQ(seens[1]->GetParameterValue(), 4) << "set on the target's perception";
  INLComponent* energy = grid.GetComponent(2, 0);  // first beta column
  ASSERT_EQ(energy->HumanReadable(), "energy");
  energy->Compute();
  EXPECT_EQ(energy->GetOutput(), 0.7f);
  INLComponent* action = grid.GetComponent(grid.GetWidth() - 1, 0);
  action->AddInput(1.0f, false);
  EXPECT_EQ(action->Compute(), eats[1]);

  // The prototypes are rebound too: a grid generated from them reads the target.
  const std::list<INLComponent*> prototypes = copy->GetRegisteredComponentsList();
  ASSERT_EQ(prototypes.size(), 4u);
  prototypes.front()->SetParameterValue(9);
  // The value is kept on the perception, which prototype and grid component share, so 9 reaches
  // the target's while the source's still has 4.
  EXPECT_EQ(seens[1]->GetParameterValue(), 9);
  EXPECT_EQ(seens[0]->GetParameterValue(), 4);
}

TEST_F(BrainCopyTest, GroupCrossoverOfBrainsClonesThisBrainsPrototypes) {
  std::unique_ptr<QVBrain> mate_base(brain->Clone(21));
  QVNodeloom* mate = QVNodeloom::Cast(mate_base.get());
  mate->Mutate(0, 20);
  // The mate is bound to agent 21 but the child is built for 22, so its action component must
  // return the target's action.
  std::unique_ptr<QVNodeloom> child(brain->GroupCrossover(mate, 22));
  ASSERT_NE(child->GetGrid(), nullptr);
  EXPECT_EQ(child->GetRegisteredComponentsList().size(), 4u);
  INLComponent* action = child->GetGrid()->GetComponent(child->GetGrid()->GetWidth() - 1, 0);
  action->AddInput(1.0f, false);
  EXPECT_EQ(action->Compute(), eats[1]);
}

TEST(Brain, CastChecksTheKind) {
  QVNodeloom brain;
  struct OtherBrain : QVBrain {
    std::list<QVAction*> Think() override { return {}; }
  } other;
  EXPECT_EQ(QVNodeloom::Cast(&brain), &brain);
  EXPECT_EQ(QVNodeloom::Cast(&other), nullptr);
  EXPECT_EQ(QVNodeloom::Cast(nullptr), nullptr);
}

TEST(Brain, SetGridReplacesAndDestroysThePreviousGrid) {
  int destroyed = 0;
  QVNodeloom brain;
  auto* first = new QVNLGrid();
  first->GenerateEmpty(1, 1, 1);
  first->AddComponent(new CountedComponent(&destroyed), 0, 0);
  brain.SetGrid(first);
  // Setting the grid already owned must not destroy it, or the brain would be left with a dead
  // pointer.
  brain.SetGrid(first);
  EXPECT_EQ(destroyed, 0) << "the same grid again";
  EXPECT_EQ(brain.GetGrid(), first);
  brain.SetGrid(new QVNLGrid());
  EXPECT_EQ(destroyed, 1);

  // The grid generates from the brain's own prototype list.
  brain.RegisterComponent(new QVNLComponentThreshold());
  brain.GetGrid()->GenerateRandom(0, 0, 0, 1, 0, 1);
  EXPECT_EQ(brain.GetGrid()->GetComponent(1, 0)->HumanReadable(), "THRESHOLD");
}

TEST(Brain, RegisteringAComponentTwiceKeepsOneEntry) {
  int destroyed = 0;
  {
    QVNodeloom brain;
    auto* c = new CountedComponent(&destroyed);
    brain.RegisterComponent(c);
    brain.RegisterComponent(c);
    EXPECT_EQ(brain.GetRegisteredComponentsList().size(), 1u);
    std::list<INLComponent*> copy = brain.GetRegisteredComponentsList();
    brain.RegisterComponent(new CountedComponent(&destroyed));
    EXPECT_EQ(copy.size(), 1u) << "a copy of the list";
  }
  EXPECT_EQ(destroyed, 2);
}

TEST(Brain, WithoutAGridOperationsGiveZeroOrDoNothing) {
  QVNodeloom brain;
  brain.RegisterComponent(new QVNLComponentThreshold());
  QVNodeloom other;
  other.SetGrid(new QVNLGrid());
  other.GetGrid()->GenerateEmpty(1, 1, 1);
  EXPECT_EQ(brain.GetNumberOfConnections(), 0u);
  EXPECT_EQ(brain.GetDistance(&other), 0.0);
  EXPECT_EQ(other.GetDistance(&brain), 0.0);
  EXPECT_EQ(other.GetDistance(nullptr), 0.0);
  QVSRand(2);
  const int next = QVRand();
  QVSRand(2);
  brain.Mutate(0, 10);
  EXPECT_EQ(QVRand(), next);
  {
    OutputCapture capture;
    brain.Print();
    EXPECT_EQ(capture.Text(), "");
  }
  std::unique_ptr<QVBrain> copy(brain.Clone(4));
  EXPECT_EQ(QVNodeloom::Cast(copy.get())->GetGrid(), nullptr);
  EXPECT_EQ(QVNodeloom::Cast(copy.get())->GetRegisteredComponentsList().size(), 1u);
  // The child follows this brain: it gets no grid here although the other parent has one, and gets
  // one below, with no connections, when the roles are swapped.
  std::unique_ptr<QVNodeloom> child(brain.GroupCrossover(&other, 4));
  EXPECT_EQ(child->GetGrid(), nullptr);
  std::unique_ptr<QVNodeloom> child2(other.GroupCrossover(&brain, 4));
  ASSERT_NE(child2->GetGrid(), nullptr);
  EXPECT_TRUE(child2->GetGrid()->GetConnectionList().empty());
}

}  // namespace
