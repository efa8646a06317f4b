/*
 * Checks how a grid sizes its columns, accepts and links connections, owns and prints its
 * components, and fills itself at random. The left columns are alpha and may only feed columns
 * further right, while the remaining ones are beta and may only feed beta columns. The generator's
 * state is shared by the whole program, so random tests seed it right before the call under test;
 * comparing the next value with a precomputed one then shows how many values the call consumed.
 * Tests of GenerateRandom first build a brain from registered prototypes and an empty grid,
 * because the columns are filled from those prototypes.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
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

// The n-th value (from 0) the generator gives after QVSRand(seed).
int DrawAfter(unsigned int seed, int n) {
  // Seeding here moves the shared generator, so a caller must seed again after this helper and
  // before the code it measures. With n = 0 the result is the very first value.
  QVSRand(seed);
  for (int i = 0; i < n; ++i) QVRand();
  return QVRand();
}

// The connection space is the beta cells squared, plus, for each alpha column but the last, height
// squared times the number of columns to its right. For {2, 2, 1} column 0 reaches three columns,
// giving 3, and beta gives 2 * 2 = 4, so 7 in total.
TEST(GridLayout, GenerateEmptySizesTheConnectionSpace) {
  const struct {
    unsigned alpha, beta, height, width, max;
  } cases[] = {
      {3, 2, 2, 5, 44},  // alpha space 4*4 + 3*4 = 28, beta space 16
      {1, 2, 3, 3, 36},  // no alpha space
      {2, 2, 1, 4, 7},
      {1, 1, 1, 2, 1},
      {0, 0, 4, 0, 0},
  };
  for (const auto& c : cases) {
    QVNLGrid grid;
    grid.GenerateEmpty(c.alpha, c.beta, c.height);
    EXPECT_EQ(grid.GetWidth(), c.width);
    EXPECT_EQ(grid.GetHeight(), c.height);
    EXPECT_EQ(grid.GetMaxConnections(), c.max) << c.alpha << "/" << c.beta << "/" << c.height;
    for (unsigned x = 0; x < c.width; ++x) {
      for (unsigned y = 0; y < c.height; ++y) EXPECT_EQ(grid.GetComponent(x, y), nullptr);
    }
  }
}

// A grid starts with one group, not zero, so random connections have a group to draw from as soon
// as the grid is laid out.
TEST(GridLayout, NewGridDefaults) {
  QVNLGrid grid;
  EXPECT_EQ(grid.GetWidth(), 0u);
  EXPECT_EQ(grid.GetHeight(), 0u);
  EXPECT_TRUE(grid.IsRecursive());
  EXPECT_EQ(grid.GetNumberOfGroups(), 1u);
  EXPECT_EQ(grid.GetMaxConnections(), 0u);
  EXPECT_TRUE(grid.GetConnectionList().empty());
  EXPECT_TRUE(grid.GetActionList().empty());
  EXPECT_EQ(grid.GetComponent(0, 0), nullptr) << "no cells before GenerateEmpty";
}

TEST(GridConnections, ColumnRuleBoundsAndWeights) {
  // Alpha columns 0-1, beta columns 2-3, two rows.
  const float above_one = std::nextafter(1.0f, 2.0f);
  // The accepted rows all name different positions, because a repeated one would update an entry
  // and leave the list size unchanged. The last three rows use a route that is otherwise legal, so
  // only the weight can get them refused.
  const struct {
    unsigned x1, y1, x2, y2;
    float weight;
    bool accepted;
    const char* what;
  } cases[] = {
      {0, 0, 0, 1, 0.5f, false, "alpha to its own column"},
      {1, 0, 0, 0, 0.5f, false, "alpha to the left"},
      {0, 0, 1, 0, 0.5f, true, "alpha to the right"},
      {0, 1, 3, 1, 0.5f, true, "alpha into beta"},
      {1, 1, 2, 0, 0.5f, true, "last alpha into beta"},
      {2, 0, 2, 1, 0.5f, true, "beta to its own column"},
      {3, 0, 2, 0, 0.5f, true, "beta to the left"},
      {2, 1, 3, 0, 0.5f, true, "beta to the right"},
      {2, 0, 1, 0, 0.5f, false, "beta into alpha"},
      {4, 0, 4, 1, 0.5f, false, "origin column outside"},
      {0, 2, 1, 0, 0.5f, false, "origin row outside"},
      {0, 0, 4, 0, 0.5f, false, "destination column outside"},
      {0, 0, 1, 2, 0.5f, false, "destination row outside"},
      {0, 0, 2, 0, -1.0f, true, "weight -1"},
      {0, 0, 2, 1, 1.0f, true, "weight 1"},
      {0, 0, 3, 0, above_one, false, "next float above 1"},
      {0, 0, 3, 0, -above_one, false, "next float below -1"},
      {0, 0, 3, 0, std::numeric_limits<float>::quiet_NaN(), false, "NaN weight"},
  };
  QVNLGrid grid;
  grid.GenerateEmpty(2, 2, 2);
  std::size_t accepted = 0;
  for (const auto& c : cases) {
    EXPECT_EQ(grid.AddConnection(c.x1, c.y1, c.x2, c.y2, c.weight, 0), c.accepted) << c.what;
    // The bool adds 0 or 1, so the running total also proves that a refused connection leaves
    // nothing behind in the list.
    accepted += c.accepted;
    EXPECT_EQ(grid.GetConnectionList().size(), accepted) << c.what;
  }
}

// A connection is identified by its two positions. Adding 0,0 to 1,0 again overwrites weight and
// group but keeps its place at the front of the list.
TEST(GridConnections, AddingTheSamePositionsAgainUpdatesInPlace) {
  QVNLGrid grid;
  grid.GenerateEmpty(2, 2, 1);
  auto* origin = new QVNLComponentThreshold();
  ASSERT_TRUE(grid.AddComponent(origin, 0, 0));
  ASSERT_TRUE(grid.AddConnection(0, 0, 1, 0, 0.5f, 0));
  ASSERT_TRUE(grid.AddConnection(0, 0, 2, 0, 0.25f, 0));
  ASSERT_TRUE(grid.AddConnection(0, 0, 1, 0, -0.75f, 3));
  const std::vector<Link> expected = {Link{0, 0, 1, 0, -0.75f, 3}, Link{0, 0, 2, 0, 0.25f, 0}};
  EXPECT_EQ(Links(grid), expected);
  ASSERT_EQ(origin->GetConnectionList().size(), 2u);
  EXPECT_EQ(origin->GetConnectionByTarget(1, 0)->GetWeight(), -0.75f);
  // Compares pointers: the grid and the origin component list the same connection object, so an
  // update through the grid is seen by the component too.
  EXPECT_EQ(origin->GetConnectionList().front(), grid.GetConnectionList().front());
}

// Linking happens while the connection is being added, and only if the origin cell is filled at
// that moment. Placing a component there afterwards does not pick up connections already listed,
// so components have to go in first.
TEST(GridConnections, ConnectionFromAnEmptyCellIsListedButNotLinked) {
  QVNLGrid grid;
  grid.GenerateEmpty(1, 1, 1);
  ASSERT_TRUE(grid.AddConnection(0, 0, 1, 0, 1.0f, 0));
  auto* later = new QVNLComponentThreshold();
  grid.AddComponent(later, 0, 0);
  EXPECT_TRUE(later->GetConnectionList().empty());
  EXPECT_EQ(grid.GetConnectionList().size(), 1u);
  EXPECT_EQ(Print(grid).substr(0, 26), "\nNumber of connections: 1\n");
}

TEST(GridComponents, AddComponentPlacesOwnsAndReplaces) {
  // Declared before the grid so that it outlives it: the component still held at the end of the
  // test increments this counter from its destructor.
  int destroyed = 0;
  QVNLGrid grid;
  grid.GenerateEmpty(2, 1, 2);
  auto* first = new CountedComponent(&destroyed);
  EXPECT_TRUE(grid.AddComponent(first, 2, 1));
  EXPECT_EQ(grid.GetComponent(2, 1), first);
  EXPECT_EQ(first->GetX(), 2u);
  EXPECT_EQ(first->GetY(), 1u);

  // Placing a component in the cell it already occupies must not count as a replacement, or the
  // grid would delete the very object it is about to keep.
  EXPECT_TRUE(grid.AddComponent(first, 2, 1)) << "its own cell again";
  EXPECT_EQ(destroyed, 0);
  EXPECT_EQ(grid.GetComponent(2, 1), first);

  auto* second = new CountedComponent(&destroyed);
  EXPECT_TRUE(grid.AddComponent(second, 2, 1));
  EXPECT_EQ(destroyed, 1) << "the replaced component is destroyed";
  EXPECT_EQ(grid.GetComponent(2, 1), second);

  // One component in two cells would be destroyed twice, so the grid refuses it and leaves the
  // target cell empty.
  EXPECT_FALSE(grid.AddComponent(second, 0, 0)) << "already held by another cell";
  EXPECT_EQ(grid.GetComponent(0, 0), nullptr);
  EXPECT_FALSE(grid.AddComponent(nullptr, 0, 0));
}

TEST(GridComponents, PositionsOutsideTheGridAreRefusedWithoutTakingOwnership) {
  QVNLGrid unlaid;
  int destroyed = 0;
  // Lives on the stack, so a grid that wrongly took it over would delete memory that never came
  // from new.
  CountedComponent stray(&destroyed);
  EXPECT_FALSE(unlaid.AddComponent(&stray, 0, 0)) << "no cells yet";
  QVNLGrid grid;
  grid.GenerateEmpty(1, 1, 2);
  // Row and column need separate checks: in a column-by-column array with two rows, (0, 2) would
  // land on index 2, the slot of (1, 0).
  const unsigned outside[][2] = {{2, 0}, {0, 2}, {7, 7}, {0xFFFFFFFFu, 0}};
  for (const auto& p : outside) {
    EXPECT_FALSE(grid.AddComponent(&stray, p[0], p[1])) << p[0] << "," << p[1];
    EXPECT_EQ(grid.GetComponent(p[0], p[1]), nullptr);
  }
  EXPECT_EQ(destroyed, 0);
}

TEST(GridComponents, RegeneratingFreesTheReplacedComponentsAndKeepsConnections) {
  int destroyed = 0;
  QVNLGrid grid;
  grid.GenerateEmpty(1, 1, 1);
  grid.AddComponent(new CountedComponent(&destroyed), 0, 0);
  grid.AddComponent(new CountedComponent(&destroyed), 1, 0);
  grid.AddConnection(0, 0, 1, 0, 0.5f, 0);
  // A new layout destroys the two placed components, but the connection stays listed although its
  // origin component is gone.
  grid.GenerateEmpty(2, 2, 2);
  EXPECT_EQ(destroyed, 2);
  EXPECT_EQ(grid.GetComponent(0, 0), nullptr);
  EXPECT_EQ(grid.GetConnectionList().size(), 1u);
  {
    QVNLGrid owner;
    owner.GenerateEmpty(1, 1, 1);
    owner.AddComponent(new CountedComponent(&destroyed), 1, 0);
  }
  EXPECT_EQ(destroyed, 3) << "a grid destroys its components";
}

// The printout runs row by row, with x changing fastest, and is flushed once at the end of the
// call's output.
TEST(GridPrint, EmptyGridPrintsNullCellsAndFlushes) {
  QVNLGrid grid;
  grid.GenerateEmpty(1, 1, 1);
  OutputCapture capture;
  grid.PrintGrid();
  EXPECT_EQ(capture.Text(), "\nNumber of connections: 0\nNULL(0, 0); NULL(1, 0); \n");
  EXPECT_EQ(capture.Flushes(), 1);
}

TEST(GridPrint, ComponentsPrintLabelPositionInputAndOutput) {
  QVNLGrid grid;
  grid.GenerateEmpty(1, 1, 2);
  auto* t = new QVNLComponentThreshold();
  grid.AddComponent(t, 1, 1);
  t->AddInput(0.5f, false);
  // Compute turns the input of 0.5 into the output of 1, the two numbers printed after the
  // position. The connection added next changes only the count, not the printed input.
  t->Compute();
  grid.AddConnection(0, 0, 1, 1, 0.5f, 0);
  EXPECT_EQ(Print(grid),
            "\nNumber of connections: 1\n"
            "NULL(0, 0); NULL(1, 0); \n"
            "NULL(0, 1); THRESHOLD(1, 1) 0.500000/1.000000; \n");
}

// Agent 7 carries the grid perceptions and actions that prototypes bind to.
class GenerateRandomTest : public ::testing::Test {
 protected:
  // The parameter perceptions E1 and E2 play the external kind and I1 the internal one, which
  // decides the column their prototypes are placed in.
  void SetUp() override {
    for (const char* name : {"E1", "E2"}) {
      auto* p = new TestParamPerception(name);
      agent.AddPerception(*p);
      external.push_back(p);
    }
    auto* i1 = new TestPerception("I1");
    agent.AddPerception(*i1);
    internal = i1;
    for (const char* name : {"A1", "A2", "A3"}) {
      auto* a = new TestAction(name);
      agent.AddAction(*a);
      actions.push_back(a);
    }
    agent.Init();
  }

  // The caller owns the returned brain, which in turn owns the prototypes and the grid.
  // Registration order matters, since columns are filled in that order: THRESHOLD comes before
  // MAX. n_actions may be at most 3, the number of actions SetUp creates.
  QVNodeloom* Brain(int n_actions) {
    QVNodeloom* brain = QVNodeloom::Create(7);
    for (QVNLPerception* p : external) {
      brain->RegisterComponent(NewPerceptionComponent(p));
    }
    brain->RegisterComponent(NewPerceptionComponent(internal));
    for (int i = 0; i < n_actions; ++i) {
      brain->RegisterComponent(NewActionComponent(actions[static_cast<std::size_t>(i)]));
    }
    brain->RegisterComponent(new QVNLComponentThreshold());
    brain->RegisterComponent(new QVNLComponentMax());
    brain->SetGrid(new QVNLGrid());
    return brain;
  }

  TestAgent agent{7};
  std::vector<QVNLPerception*> external;
  QVNLPerception* internal = nullptr;
  std::vector<TestAction*> actions;
};

// Lists cells column by column, unlike the printout, which goes row by row. An empty cell becomes
// "-".
std::vector<std::string> Labels(QVNLGrid& grid) {
  std::vector<std::string> out;
  for (unsigned x = 0; x < grid.GetWidth(); ++x) {
    for (unsigned y = 0; y < grid.GetHeight(); ++y) {
      INLComponent* c = grid.GetComponent(x, y);
      out.push_back(c ? c->HumanReadable() : "-");
    }
  }
  return out;
}

TEST_F(GenerateRandomTest, LaysOutPrototypesByKindAndFillsMiddleColumnsRoundRobin) {
  std::unique_ptr<QVNodeloom> brain(Brain(3));
  QVNLGrid& grid = *brain->GetGrid();
  const unsigned seed = 11;
  const int after = DrawAfter(seed, 1 + 5 * 8);  // 8 draws per random connection
  QVSRand(seed);
  // The second and third arguments are the least and greatest number of connections, the next two
  // the middle alpha and middle beta columns. With one of each, width is 1 + 1 + 1 + 1 + 1 = 5;
  // the height of 3 comes from the three actions, the largest group to place.
  grid.GenerateRandom(7, 5, 5, 1, 1, 2);
  EXPECT_EQ(QVRand(), after) << "one draw for the count, then five connections";
  EXPECT_EQ(grid.GetWidth(), 5u);
  EXPECT_EQ(grid.GetHeight(), 3u);
  const std::vector<std::string> expected = {
      "E1", "E2", "-",                                  // column 0: external perceptions
      "THRESHOLD", "MAX", "THRESHOLD",                  // column 1: alpha middle
      "I1", "-", "-",                                   // column 2 (first beta): internal
      "THRESHOLD", "THRESHOLD", "THRESHOLD",            // column 3: no MAX in beta
      "A1", "A2", "A3"};                                // column 4: actions
  EXPECT_EQ(Labels(grid), expected);
  EXPECT_EQ(grid.GetComponent(0, 1)->GetComponentType(), INLComponent::EXTERNALPERCEPTION);
  // Five connections are drawn, but those that hit the same positions merge into one entry, so the
  // list may hold fewer.
  EXPECT_GE(grid.GetConnectionList().size(), 1u);
  EXPECT_LE(grid.GetConnectionList().size(), 5u);
}

TEST_F(GenerateRandomTest, SeededGridMatchesTheHandComputedFixture) {
  std::unique_ptr<QVNodeloom> brain(Brain(1));
  QVNLGrid& grid = *brain->GetGrid();
  // Height 2, alpha 2, beta 2, width 4: alpha space 12, beta space 16,
  // ratio 12/28 = 0.4286. Seed 7 draws, in order:
  //   61                                   count = 61 % 1 + 3 = 3
  //   17422 15215 7040 15521 6516 30152 11794 27727
  //     y1 0, y2 1, p 0.215 < ratio: alpha, r 5 -> x1 0, x2 6516 % 3 + 1 = 1,
  //     w 30152 negated (11794 even), group 0
  //   20344 4818 28409 25042 17801 12042 6215 63
  //     y1 0, y2 0, p 0.867: beta, x1 2, x2 3, w 12042 kept (6215 odd)
  //   24189 15812 15512 2580 9185 28455 9472 22374
  //     y1 1, y2 0, p 0.473: beta, x1 2, x2 3, w 28455 negated
  //   13198 is the next value.
  QVSRand(7);
  // In the first connection r is 15521 % 12 = 5. Column 0 has 3 columns to its right and 2 * 2 row
  // pairs for each, so it covers 0 to 11 and r falls in it. A change in the order or number of
  // draws invalidates every value below.
  grid.GenerateRandom(7, 3, 3, 1, 0, 1);
  EXPECT_EQ(QVRand(), 13198);
  const std::vector<Link> expected = {
      Link{0, 0, 1, 1, -Probability(30152), 0},
      Link{2, 0, 3, 0, Probability(12042), 0},
      Link{2, 1, 3, 0, -Probability(28455), 0},
  };
  EXPECT_EQ(Links(grid), expected);
  EXPECT_EQ(Print(grid),
            "\nNumber of connections: 3\n"
            "E1(0, 0) 0.000000/0.000000; THRESHOLD(1, 0) 0.000000/0.000000; "
            "I1(2, 0) 0.000000/0.000000; A1(3, 0) 0.000000/0.000000; \n"
            "E2(0, 1) 0.000000/0.000000; MAX(1, 1) 0.000000/0.000000; NULL(2, 1); NULL(3, 1); \n");
  // Linked to the components in their origin cells; row 1 of column 2 is empty.
  EXPECT_EQ(grid.GetComponent(0, 0)->GetConnectionList().size(), 1u);
  EXPECT_EQ(grid.GetComponent(2, 0)->GetConnectionList().size(), 1u);
}

TEST_F(GenerateRandomTest, SameSeedBuildsTheSameGrid) {
  std::unique_ptr<QVNodeloom> a(Brain(3)), b(Brain(3));
  QVSRand(12345);
  a->GetGrid()->GenerateRandom(7, 10, 30, 2, 2, 4);
  QVSRand(12345);
  b->GetGrid()->GenerateRandom(7, 10, 30, 2, 2, 4);
  EXPECT_EQ(Print(*a->GetGrid()), Print(*b->GetGrid()));
  EXPECT_EQ(Links(*a->GetGrid()), Links(*b->GetGrid()));
  // Without this check two empty grids would also compare equal and the test would prove nothing.
  EXPECT_FALSE(Links(*a->GetGrid()).empty());
}

TEST_F(GenerateRandomTest, ConnectionCountRange) {
  std::unique_ptr<QVNodeloom> brain(Brain(1));
  QVNLGrid& grid = *brain->GetGrid();
  // Maximum exactly one below the minimum: an empty range, nothing drawn.
  const int first = DrawAfter(3, 0);
  QVSRand(3);
  // The range is 4 - 5 + 1 = 0, which cannot serve as a modulus, so the count must become zero
  // without a draw.
  grid.GenerateRandom(7, 5, 4, 1, 0, 1);
  EXPECT_EQ(QVRand(), first);
  EXPECT_TRUE(grid.GetConnectionList().empty());
  // Maximum further below wraps: rand() + 5 random connections.
  const int r = DrawAfter(3, 0);
  const int after = DrawAfter(3, 1 + 8 * (r + 5));
  QVSRand(3);
  // Here the range is 3 - 5 + 1 = -1, which as an unsigned number is the largest one, so the
  // modulus leaves the drawn value as it is and the minimum of 5 is added.
  grid.GenerateRandom(7, 5, 3, 1, 0, 1);
  EXPECT_EQ(QVRand(), after);
}

TEST_F(GenerateRandomTest, ColumnsWithoutValidPrototypeStayEmpty) {
  QVNodeloom brain;
  // The grid is set before anything is registered, the reverse of Brain(), and still finds the
  // prototypes.
  brain.SetGrid(new QVNLGrid());
  brain.RegisterComponent(NewPerceptionComponent(external[0]));
  brain.RegisterComponent(new QVNLComponentMax());  // alpha columns only
  brain.RegisterComponent(new INLComponent());     // its Clone gives null
  // With 0 as both limits the count is r % 1 + 0 = 0. Columns 2 and 4 stay empty for want of an
  // internal perception and an action, column 3 because MAX is barred from beta and the other
  // prototype yields no clone.
  brain.GetGrid()->GenerateRandom(7, 0, 0, 1, 1, 1);
  const std::vector<std::string> expected = {"E1", "MAX", "-", "-", "-"};
  EXPECT_EQ(Labels(*brain.GetGrid()), expected);
}

TEST(GenerateRandom, WithoutPrototypesDoesNothing) {
  QVNLGrid lonely;
  const int first = DrawAfter(5, 0);
  QVSRand(5);
  lonely.GenerateRandom(1, 3, 3, 1, 1, 1);
  std::list<INLComponent*> empty;
  lonely.SetRegisteredComponents(&empty);
  // The first call ran with no prototype list at all, this one with an empty list. The generator
  // was seeded once before both, so the final draw covers the two together.
  lonely.GenerateRandom(1, 3, 3, 1, 1, 1);
  EXPECT_EQ(lonely.GetWidth(), 0u);
  EXPECT_EQ(QVRand(), first) << "nothing drawn";
}

TEST(RandomConnection, StaysInsideTheConnectionSpace) {
  QVNLGrid grid;
  grid.GenerateEmpty(3, 2, 2);
  QVSRand(99);
  // Far more draws than the 44 possible connections, so both kinds and both signs are bound to
  // turn up for this seed while repeats merge.
  for (int i = 0; i < 400; ++i) grid.AddRandomConnection();
  bool saw_alpha = false, saw_beta = false, saw_negative = false;
  for (const QVNLConnection* c : grid.GetConnectionList()) {
    EXPECT_NE(c->GetXOrig(), 2u) << "no random connection starts in the last alpha column";
    if (c->GetXOrig() < 3) {
      saw_alpha = true;
      EXPECT_GT(c->GetXDest(), c->GetXOrig());
    } else {
      saw_beta = true;
      EXPECT_GE(c->GetXDest(), 3u);
    }
    EXPECT_EQ(c->GetGroup(), 0u);
    saw_negative |= c->GetWeight() < 0.0f;
  }
  EXPECT_TRUE(saw_alpha && saw_beta && saw_negative);
}

// The alpha space is 0 and the beta space 36, so the alpha share is 0 and no drawn probability can
// fall below it.
TEST(RandomConnection, WithoutAlphaSpaceEveryConnectionRunsBetweenBetaColumns) {
  QVNLGrid grid;
  grid.GenerateEmpty(1, 2, 3);
  QVSRand(4);
  for (int i = 0; i < 200; ++i) grid.AddRandomConnection();
  ASSERT_FALSE(grid.GetConnectionList().empty());
  for (const QVNLConnection* c : grid.GetConnectionList()) {
    EXPECT_GE(c->GetXOrig(), 1u);
    EXPECT_GE(c->GetXDest(), 1u);
  }
}

TEST(RandomConnection, GroupsAreDrawnBelowTheNumberOfGroups) {
  QVNLGrid grid;
  grid.GenerateEmpty(2, 2, 3);
  grid.SetNumberOfGroups(3);
  QVSRand(8);
  for (int i = 0; i < 200; ++i) grid.AddRandomConnection();
  std::vector<int> seen(3);
  for (const QVNLConnection* c : grid.GetConnectionList()) {
    // Has to be an ASSERT: a group of 3 or more would otherwise index past the end of the vector
    // on the next line.
    ASSERT_LT(c->GetGroup(), 3u);
    seen[c->GetGroup()] = 1;
  }
  EXPECT_EQ(seen, std::vector<int>({1, 1, 1}));
}

TEST(RandomConnection, NoRowsOrNoGroupsDrawNothing) {
  QVNLGrid flat;
  flat.GenerateEmpty(2, 2, 0);
  QVNLGrid ungrouped;
  ungrouped.GenerateEmpty(2, 2, 2);
  ungrouped.SetNumberOfGroups(0);
  QVNLGrid unlaid;
  const int first = DrawAfter(21, 0);
  for (QVNLGrid* grid : {&flat, &ungrouped, &unlaid}) {
    QVSRand(21);
    grid->AddRandomConnection();
    grid->Mutate1(0, 4);
    // Must come before the Mutate call, which does consume values even on these grids.
    EXPECT_EQ(QVRand(), first);
    grid->Mutate(0, 50);  // adds draw only their operation
    EXPECT_TRUE(grid->GetConnectionList().empty());
  }
}

// With three alpha columns and one row the alpha space is 2 + 1 = 3 out of 3, a share of 1. A raw
// draw of 32767 gives a probability of exactly 1, which is not below that share and so points to
// beta, where there are no columns to take a modulus by. The many rounds give such rare draws a
// chance to occur.
TEST(RandomConnection, NoBetaColumnsNeverDividesByZero) {
  QVNLGrid grid;
  grid.GenerateEmpty(3, 0, 1);
  QVSRand(1);
  for (int i = 0; i < 3000; ++i) grid.AddRandomConnection();
  for (const QVNLConnection* c : grid.GetConnectionList()) EXPECT_GT(c->GetXDest(), c->GetXOrig());
}

}  // namespace
