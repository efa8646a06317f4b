/*
 * Exercises single components and connections directly, with no grid around them. A test sets a
 * component up, resets it, feeds it through AddInput, calls Compute and reads GetOutput, and that
 * order matters because inputs accumulate until a reset or, for products, a Compute. Reset(true)
 * stands for the start of a step and Reset(false) for the change to the next object, so tests
 * choose between them to show which state outlives an object. Small subclasses that override
 * AddInput reveal how queued recursive inputs are delivered. Floats are compared exactly, so a
 * changed rounding or comparison in a component fails here.
 */
#include <gtest/gtest.h>

#include <list>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "NodeloomFixtures.h"
#include "quarvel/nodeloom/INLComponent.h"
#include "quarvel/nodeloom/QVNLComponentAction.h"
#include "quarvel/nodeloom/QVNLComponentMax.h"
#include "quarvel/nodeloom/QVNLComponentMul.h"
#include "quarvel/nodeloom/QVNLComponentNot.h"
#include "quarvel/nodeloom/QVNLComponentPerception.h"
#include "quarvel/nodeloom/QVNLComponentThreshold.h"
#include "quarvel/nodeloom/QVNLConnection.h"

using namespace quarvel;

namespace {

// Serves as an input or a threshold but not as an expected value: NaN equals nothing, itself
// included, so EXPECT_EQ could not match it.
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// The full reset comes first, so a component can be reused from row to row. The aggregation flag
// is off, so an aggregating threshold component would drop the input; use this for kinds that
// accept it.
float ComputeOnce(INLComponent& c, float input) {
  c.Reset(true);
  c.AddInput(input, false);
  EXPECT_EQ(c.Compute(), nullptr);
  return c.GetOutput();
}

TEST(ThresholdComponent, OutputFollowsThresholdSymmetryAndDirectOutput) {
  struct Case {
    bool symmetrical, direct;
    float threshold, input, expected;
  };
  // Direct output passes a value that reaches the threshold through and limits it to -1..1: 2.5
  // gives 1, -0.2 stays -0.2. Without it only the sign is left, and an input of 0 that reaches the
  // threshold counts as negative, hence -1.
  const Case cases[] = {
      {true, false, 0.01f, 0.005f, 0.0f},   // below the threshold
      {true, false, 0.01f, 0.01f, 1.0f},    // at the threshold
      {true, false, 0.01f, -0.5f, -1.0f},   // magnitude counts
      {false, false, 0.01f, -0.5f, 0.0f},   // without symmetry
      {true, true, 0.01f, 0.3f, 0.3f},
      {true, true, 0.01f, 2.5f, 1.0f},
      {true, true, 0.01f, -3.0f, -1.0f},
      {true, true, 0.01f, -0.2f, -0.2f},
      {true, false, 0.0f, 0.0f, -1.0f},     // input 0 reaches a zero threshold
      {true, true, 0.0f, 0.0f, 0.0f},
      {true, false, -1.0f, 0.0f, -1.0f},
      {true, false, 0.01f, kNaN, 0.0f},
      {true, false, kNaN, 0.5f, 0.0f},
      {true, true, 0.01f, std::numeric_limits<float>::infinity(), 1.0f},
  };
  for (const Case& c : cases) {
    // A new component for each row keeps settings of the row before from leaking in.
    QVNLComponentThreshold t;
    t.SetSymmetrical(c.symmetrical);
    t.SetDirectOutput(c.direct);
    t.SetThreshold(c.threshold);
    EXPECT_EQ(ComputeOnce(t, c.input), c.expected)
        << "sym " << c.symmetrical << " direct " << c.direct << " threshold " << c.threshold
        << " input " << c.input;
  }
}

TEST(ThresholdComponent, DefaultsAndCloneKeepSettingsButNotState) {
  QVNLComponentThreshold t;
  EXPECT_EQ(t.GetComponentType(), INLComponent::VANILLA);
  EXPECT_EQ(t.HumanReadable(), "THRESHOLD");
  EXPECT_FALSE(t.HasParameter());
  EXPECT_EQ(t.GetParameterValue(), -1);
  EXPECT_EQ(ComputeOnce(t, 0.0099f), 0.0f);  // threshold is the float nearest 0.01

  t.SetSymmetrical(false);
  t.SetDirectOutput(true);
  t.SetAggregator(true);
  t.SetThreshold(0.25f);
  // Leaves input and output at 0.75 in the original, and SetX then moves it to column 3, so the
  // zeros read from the copy prove that state was not cloned.
  t.AddInput(0.75f, true);
  t.Compute();
  t.SetX(3);
  std::unique_ptr<INLComponent> copy(t.Clone(99));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->GetComponentType(), INLComponent::AGREGATOR);
  EXPECT_EQ(copy->HumanReadable(), "AGG THRESHOLD");
  EXPECT_EQ(copy->GetInput(), 0.0f);
  EXPECT_EQ(copy->GetOutput(), 0.0f);
  EXPECT_EQ(copy->GetX(), 0u);
  // The magnitude 0.5 passes the cloned threshold of 0.25, so only the cloned lack of symmetry can
  // make this 0. The flag must be true, as the copy aggregates too.
  copy->AddInput(-0.5f, true);
  copy->Compute();
  EXPECT_EQ(copy->GetOutput(), 0.0f) << "not symmetrical";
  // Reset(false) would not do here: an aggregator keeps its sum through it, and 0.3 would join the
  // earlier -0.5 to make -0.2.
  copy->Reset(true);
  copy->AddInput(0.3f, true);
  copy->Compute();
  EXPECT_EQ(copy->GetOutput(), 0.3f) << "direct output, threshold 0.25";
  copy->Reset(true);
  copy->AddInput(0.2f, true);
  copy->Compute();
  EXPECT_EQ(copy->GetOutput(), 0.0f) << "below threshold 0.25";
}

TEST(ThresholdComponent, AggregatorSumsOnlyWhileAggregatingAndSurvivesObjectResets) {
  QVNLComponentThreshold t;
  t.SetAggregator(true);
  EXPECT_EQ(t.GetComponentType(), INLComponent::AGREGATOR);
  t.AddInput(0.5f, true);
  t.AddInput(0.25f, false);  // dropped
  t.AddInput(0.25f, true);
  EXPECT_EQ(t.GetInput(), 0.75f);
  t.Compute();
  t.Reset(false);
  EXPECT_EQ(t.GetInput(), 0.75f);
  EXPECT_EQ(t.GetOutput(), 1.0f);
  // Recursive inputs are fed with the aggregation flag off: they never arrive.
  t.AddRecursiveInput(0.5f);
  t.ProcessRescursiveInputs();
  EXPECT_EQ(t.GetInput(), 0.75f);
  t.Reset(true);
  EXPECT_EQ(t.GetInput(), 0.0f);
  EXPECT_EQ(t.GetOutput(), 0.0f);
  t.SetAggregator(false);
  EXPECT_EQ(t.GetComponentType(), INLComponent::VANILLA);
  EXPECT_EQ(t.HumanReadable(), "THRESHOLD");
}

TEST(MaxComponent, MarksInputsReachingTheRunningMaximum) {
  QVNLComponentMax m;
  EXPECT_EQ(m.GetComponentType(), INLComponent::AGREGATOR);
  EXPECT_EQ(m.HumanReadable(), "MAX");
  m.Reset(true);
  const float inputs[] = {3.0f, 5.0f, 5.0f, 4.0f, kNaN};
  const float expected[] = {1.0f, 1.0f, 1.0f, 0.0f, 0.0f};
  for (int i = 0; i < 5; ++i) {
    // Clears the input but keeps the running maximum. Without it 3 and 5 would add up to 8; with
    // it the second 5 ties the maximum and gives 1, while 4 falls short and gives 0.
    m.Reset(false);
    m.AddInput(inputs[i], i % 2 == 0);  // inputs sum whatever the flag
    EXPECT_EQ(m.Compute(), nullptr);
    EXPECT_EQ(m.GetOutput(), expected[i]) << "input " << i;
  }
  // The sum 2 + 3 ties the maximum of 5, which also shows that the NaN before it did not replace
  // the maximum: no value compares as reaching NaN.
  m.Reset(false);
  m.AddInput(2.0f, false);
  m.AddInput(3.0f, false);
  m.Compute();
  EXPECT_EQ(m.GetInput(), 5.0f);
  EXPECT_EQ(m.GetOutput(), 1.0f);

  m.Reset(true);
  // After a full reset the maximum starts from a finite floor, above -2e9 and no higher than -1e9.
  // An input below the floor gives 0 even though it is the first one seen.
  EXPECT_EQ(ComputeOnce(m, -2e9f), 0.0f);
  m.Reset(true);
  m.AddInput(-1e9f, false);
  m.Compute();
  EXPECT_EQ(m.GetOutput(), 1.0f);
}

TEST(NotComponent, OutputsOneOnlyForZero) {
  // The comparison with zero is exact: -0.0 equals 0.0 and gives 1, while -1e-30, however small,
  // gives 0.
  const struct {
    float input, expected;
  } cases[] = {{0.0f, 1.0f}, {-0.0f, 1.0f}, {1.0f, 0.0f}, {-1e-30f, 0.0f}, {kNaN, 0.0f}};
  QVNLComponentNot n;
  EXPECT_EQ(n.GetComponentType(), INLComponent::VANILLA);
  EXPECT_EQ(n.HumanReadable(), "NOT");
  for (const auto& c : cases) {
    EXPECT_EQ(ComputeOnce(n, c.input), c.expected) << "input " << c.input;
  }
  // Inputs sum: 0.5 and -0.5 make 0.
  n.Reset(true);
  // The two flags differ on purpose: if either value were dropped for its flag, the sum would not
  // be 0 and the output would be 0.
  n.AddInput(0.5f, false);
  n.AddInput(-0.5f, true);
  n.Compute();
  EXPECT_EQ(n.GetOutput(), 1.0f);
}

TEST(MulComponent, MultipliesInputsSinceResetOrCompute) {
  QVNLComponentMul m;
  EXPECT_EQ(m.GetComponentType(), INLComponent::VANILLA);
  EXPECT_EQ(m.HumanReadable(), "MUL");
  // After the reset the first input starts the product instead of multiplying the zeroed input: 2
  // * 3 gives 6, not 0. The 0.5 fed after Compute likewise stands alone, where carrying on from 6
  // would give 3.
  m.Reset(false);
  m.AddInput(2.0f, true);
  m.AddInput(3.0f, false);
  m.Compute();
  EXPECT_EQ(m.GetOutput(), 6.0f);
  m.AddInput(0.5f, false);  // a new product starts after Compute
  m.Compute();
  EXPECT_EQ(m.GetOutput(), 0.5f);
  m.Reset(false);
  m.Compute();
  EXPECT_EQ(m.GetOutput(), 0.0f) << "no input since the reset";
}

TEST(ComponentKinds, CreateAndCloneGiveFreshComponentsOfTheirKind) {
  struct Case {
    std::unique_ptr<INLComponent> component;
    unsigned int type;
    std::string label;
  };
  // Case holds a unique_ptr and cannot be copied, so the rows are moved in one by one; a braced
  // initializer list for the vector would need copies.
  std::vector<Case> cases;
  cases.push_back({std::unique_ptr<INLComponent>(QVNLComponentThreshold::Create()), INLComponent::VANILLA, "THRESHOLD"});
  cases.push_back({std::unique_ptr<INLComponent>(QVNLComponentMax::Create()), INLComponent::AGREGATOR, "MAX"});
  cases.push_back({std::unique_ptr<INLComponent>(QVNLComponentNot::Create()), INLComponent::VANILLA, "NOT"});
  cases.push_back({std::unique_ptr<INLComponent>(QVNLComponentMul::Create()), INLComponent::VANILLA, "MUL"});
  cases.push_back({std::unique_ptr<INLComponent>(QVNLComponentAction::Create()), INLComponent::ACTION, "no name"});
  for (Case& c : cases) {
    // Gives the original an input before it is cloned, so a clone that took the input along would
    // show it below.
    c.component->AddInput(0.5f, true);
    c.component->Compute();
    std::unique_ptr<INLComponent> copy(c.component->Clone(1));
    for (INLComponent* each : {c.component.get(), copy.get()}) {
      // Ends the test on a null clone, before the checks after the loop read through the pointer.
      // The raw pointers here own nothing.
      ASSERT_NE(each, nullptr) << c.label;
      EXPECT_EQ(each->GetComponentType(), c.type) << c.label;
      EXPECT_EQ(each->HumanReadable(), c.label);
    }
    EXPECT_EQ(copy->GetInput(), 0.0f) << c.label;
    EXPECT_EQ(copy->GetOutput(), 0.0f) << c.label;
    EXPECT_EQ(copy->GetParameterValue(), -1) << c.label;
  }
}

// Records the AddInput calls that reach it through the virtual slot.
class RecordingComponent : public INLComponent {
 public:
  // Forwards to the base after recording, so GetInput still holds the sum of what arrived.
  void AddInput(float f_input, bool b_aggregation) override {
    calls.push_back({f_input, b_aggregation});
    INLComponent::AddInput(f_input, b_aggregation);
  }
  std::vector<std::pair<float, bool>> calls;
};

TEST(ComponentInterface, DefaultOperations) {
  INLComponent c;
  EXPECT_EQ(c.Clone(5), nullptr);
  EXPECT_EQ(c.Compute(), nullptr);
  EXPECT_EQ(c.HumanReadable(), "no name");
  // The base sums whatever the flag: 0.25 + 0.5 gives 0.75.
  c.AddInput(0.25f, true);
  c.AddInput(0.5f, false);
  EXPECT_EQ(c.GetInput(), 0.75f);
  c.Reset(false);
  EXPECT_EQ(c.GetInput(), 0.0f);
  c.SetParameterValue(12);
  EXPECT_EQ(c.GetParameterValue(), 12);
  // Sets whether the component has a parameter and also puts the value back to -1, so the 12 set
  // before is lost.
  c.InitComponent(true);
  EXPECT_TRUE(c.HasParameter());
  EXPECT_EQ(c.GetParameterValue(), -1);
}

TEST(ComponentInterface, RecursiveInputsArriveInOrderThroughAddInputAndWaitOutResets) {
  RecordingComponent c;
  c.AddRecursiveInput(0.5f);
  c.AddRecursiveInput(-0.25f);
  c.Reset(true);  // pending values are not touched by a reset
  c.ProcessRescursiveInputs();
  // Must stop the test on a wrong count, as the next lines index both entries.
  ASSERT_EQ(c.calls.size(), 2u);
  EXPECT_EQ(c.calls[0], std::make_pair(0.5f, false));
  EXPECT_EQ(c.calls[1], std::make_pair(-0.25f, false));
  EXPECT_EQ(c.GetInput(), 0.25f);
  c.ProcessRescursiveInputs();
  EXPECT_EQ(c.calls.size(), 2u) << "the list is emptied";
}

// Queues an echo of each value it receives, as a script's AddInput might.
class EchoingComponent : public INLComponent {
 public:
  // The echo joins the queue while that queue is being processed. Delivering it in the same pass
  // would queue another echo, and the pass would not end.
  void AddInput(float f_input, bool b_aggregation) override {
    AddRecursiveInput(f_input * 2.0f);
    INLComponent::AddInput(f_input, b_aggregation);
  }
};

TEST(ComponentInterface, ProcessingEmptiesTheListOfValuesQueuedMeanwhileToo) {
  EchoingComponent c;
  c.AddRecursiveInput(0.5f);
  c.ProcessRescursiveInputs();
  // Only the queued 0.5 counts; its echo of 1.0 would have made the input 1.5.
  EXPECT_EQ(c.GetInput(), 0.5f);
  c.ProcessRescursiveInputs();
  EXPECT_EQ(c.GetInput(), 0.5f) << "the echo queued while processing is dropped";
}

TEST(ComponentInterface, ConnectionListLinksUnlinksAndFindsByTarget) {
  QVNLConnection a, a_twin, b;
  a.Init(0, 0, 1, 1, 0.5f, 0);
  a_twin.Init(0, 0, 1, 1, -0.5f, 3);  // same positions, other weight and group
  b.Init(0, 0, 2, 0, 0.1f, 0);
  QVNLConnection stranger;
  stranger.Init(0, 0, 3, 3, 0.0f, 0);

  // Declared after the connections and so destroyed before them: the component's list does not
  // outlive what it points to.
  INLComponent c;
  c.AddConnection(&a);
  c.AddConnection(&b);
  c.AddConnection(&a_twin);
  c.AddConnection(nullptr);  // ignored
  EXPECT_EQ(c.GetConnectionList().size(), 3u);
  // Both a and a_twin end in cell (1, 1); the lookup returns the one linked first.
  EXPECT_EQ(c.GetConnectionByTarget(1, 1), &a);
  EXPECT_EQ(c.GetConnectionByTarget(2, 0), &b);
  EXPECT_EQ(c.GetConnectionByTarget(2, 1), nullptr);

  c.RemoveConnection(&stranger);
  EXPECT_EQ(c.GetConnectionList().size(), 3u);
  c.RemoveConnection(&a_twin);  // matched by coordinates: unlinks the first, a
  ASSERT_EQ(c.GetConnectionList().size(), 2u);
  EXPECT_EQ(c.GetConnectionList().front(), &b);
  EXPECT_EQ(c.GetConnectionList().back(), &a_twin);
}

// A connection being destroyed must leave every list it is in, even where
// another connection joins the same cells (unlinking by cells would take the
// other and leave the destroyed one listed).
TEST(ComponentInterface, ConnectionGoingIsForgottenByIdentityNotByCells) {
  QVNLConnection a, twin;
  a.Init(0, 0, 1, 1, 0.5f, 0);
  twin.Init(0, 0, 1, 1, -0.5f, 3);
  INLComponent c;
  c.AddConnection(&a);
  c.AddConnection(&twin);
  c.AddConnection(&twin);  // linked twice
  // One call takes out both entries of twin and leaves a, though a joins the same cells.
  c.ForgetConnection(&twin);
  EXPECT_EQ(c.GetConnectionList(), (std::list<QVNLConnection*>{&a}));
  EXPECT_EQ(c.GetConnectionByTarget(1, 1), &a);
  c.ForgetConnection(&twin);  // no longer listed: nothing happens
  c.ForgetConnection(&a);
  EXPECT_TRUE(c.GetConnectionList().empty());
  EXPECT_EQ(c.GetConnectionByTarget(1, 1), nullptr);
}

TEST(ComponentInterface, DestroyedThroughTheInterfaceRunsTheKindsDestructor) {
  int destroyed = 0;
  INLComponent* c = new nodeloom_test::CountedComponent(&destroyed);
  // Lives on the stack, so a component that deleted its connections would free memory that was
  // never allocated with new.
  QVNLConnection link;
  link.Init(0, 0, 1, 0, 1.0f, 0);
  c->AddConnection(&link);
  // Deleting through the base pointer reaches the derived destructor only because the base
  // destructor is virtual.
  delete c;
  EXPECT_EQ(destroyed, 1);
  EXPECT_EQ(link.GetWeight(), 1.0f) << "connections are not destroyed";
}

TEST(Connection, StoresValuesUnchecked) {
  std::unique_ptr<QVNLConnection> c(QVNLConnection::Create());
  // Six different values, so two swapped arguments or fields would show.
  c->Init(1, 2, 3, 4, 5.0f, 6);
  EXPECT_EQ(c->GetXOrig(), 1u);
  EXPECT_EQ(c->GetYOrig(), 2u);
  EXPECT_EQ(c->GetXDest(), 3u);
  EXPECT_EQ(c->GetYDest(), 4u);
  EXPECT_EQ(c->GetWeight(), 5.0f);
  EXPECT_EQ(c->GetGroup(), 6u);
  c->SetWeight(-7.0f);
  c->SetGroup(8);
  EXPECT_EQ(c->GetWeight(), -7.0f);
  EXPECT_EQ(c->GetGroup(), 8u);
}

}  // namespace
