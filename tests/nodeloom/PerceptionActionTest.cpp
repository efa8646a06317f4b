/*
 * Exercises grid perceptions and actions first by themselves, then through the grid components
 * bound to them, and finally through components cloned for another agent. For a perception with a
 * parameter, the parameter picks the entry that GetValue reads, and a bound component's Compute
 * puts that value in its output. An action component works the other way round: AddInput feeds it,
 * and Compute returns the bound action or null. Clone takes an agent's identifier and binds the
 * copy to that agent's perception or action of the same name, so the clone tests need their agents
 * set up first.
 */
#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "NodeloomFixtures.h"
#include "quarvel/QVPerception.h"
#include "quarvel/nodeloom/QVNLComponentAction.h"
#include "quarvel/nodeloom/QVNLComponentPerception.h"

using namespace quarvel;
using nodeloom_test::TestAction;
using nodeloom_test::TestAgent;
using nodeloom_test::TestParamPerception;
using nodeloom_test::TestPerception;

namespace {

// Built by the grid perception's constructor alone.
class BareGridPerception : public QVNLPerception {
 public:
  // Neither override touches the name or the value, so what the test reads comes from the base
  // classes.
  void Update(QVAgentInterface&) override {}
  QVPerception& CreateRandomTypePerception() override { return *this; }
};

TEST(GridPerception, DefaultsAndBaseName) {
  BareGridPerception p;
  EXPECT_EQ(p.GetName(), "NLPerception");
  EXPECT_TRUE(p.IsType(QVPerception::nTYPENUMBER));
  EXPECT_TRUE(p.IsOwnedByList());
  EXPECT_FALSE(p.HasParameter());
  EXPECT_EQ(p.GetParameterValue(), -1);
  EXPECT_EQ(p.GetValue(), 0.0f);
  EXPECT_EQ(p.GetOpCount(), 0);
  EXPECT_EQ(p.HumanReadable(), "NLPerception");
  // GetOpCount is 0, so there is no operator 3 to label and the text is empty.
  EXPECT_EQ(p.HumanReadable(3), "");
  EXPECT_FALSE(p.Eval(0));
  EXPECT_FALSE(p.Eval(0, p));
  EXPECT_FALSE(p.IsOpUnary(0));

  p.SetBaseName("energy");
  EXPECT_EQ(p.GetName(), "NLPerception") << "the name waits for UpdateName";
  p.UpdateName();
  EXPECT_EQ(p.GetName(), "energy");
  p.SetValue(0.25f);
  EXPECT_EQ(p.GetValue(), 0.25f);
}

// The parameter is the key into a map of values, and -1 means that no object is being looked at. A
// missing key reads as 0, not as an error.
TEST(GridPerceptionWithParameter, AnswersForTheObjectLookedAt) {
  TestParamPerception p("dist");
  EXPECT_TRUE(p.HasParameter());
  EXPECT_EQ(p.GetParameterValue(), -1);
  p.SetMapValue(-1, 0.9f);  // stored, never read
  EXPECT_EQ(p.GetValue(), 0.0f) << "no parameter";
  p.SetParameterValue(5);
  EXPECT_EQ(p.GetValue(), 0.0f) << "no entry yet";
  p.SetMapValue(5, 0.7f);
  EXPECT_EQ(p.GetValue(), 0.7f);
  // The parameter is not set again between these reads, so GetValue must follow the changed entry
  // and not repeat what it answered before.
  p.SetMapValue(5, 0.2f);
  EXPECT_EQ(p.GetValue(), 0.2f);
  p.ClearValuesMap();
  EXPECT_EQ(p.GetValue(), 0.0f);
  p.SetParameterValue(-1);
  EXPECT_EQ(p.GetValue(), 0.0f);
}

// Random changes, and reads both in sweeps of ascending identifiers (as the
// grid reads) and at random, answer what a plain map answers; a copy, made
// or assigned midway, answers alike from then on.
TEST(GridPerceptionWithParameter, AnswersAsAPlainMapOverRandomChangesAndReads) {
  // The fixed seed repeats the same sequence on every run with one standard library; the
  // distributions may draw differently on another.
  std::mt19937 rng(2024);
  for (int round = 0; round < 40; ++round) {
    auto p = std::make_unique<TestParamPerception>("p");
    std::map<int, float> model;
    // Captures by reference, so after a copy has replaced the perception it reads the new object.
    auto read = [&](int id) {
      p->SetParameterValue(id);
      // emplace leaves an existing entry alone and inserts 0 for a missing one, which matches a
      // missing entry reading as 0. With 0.3 stored under 7, reading 7 expects 0.3; reading -2
      // expects 0 even when something was stored under -2.
      const float expected = id < 0 ? 0.0f : model.emplace(id, 0.0f).first->second;
      EXPECT_EQ(expected, p->GetValue()) << "round " << round << " id " << id;
    };
    for (int op = 0; op < 300; ++op) {
      // Only 44 identifiers are drawn from, so 300 operations often meet the same one again; the
      // three negative ones test that stored values stay unread.
      const int id = std::uniform_int_distribution<int>(-3, 40)(rng);
      // Half of the draws are single reads and a fifth are writes. Clearing happens in 1 of 100
      // operations and copying in 1 of 200, about three and one or two times a round, so the map
      // has time to fill in between.
      switch (std::uniform_int_distribution<int>(0, 9)(rng)) {
        case 0:
        case 1: {
          const float v = std::uniform_real_distribution<float>(-1.0f, 1.0f)(rng);
          p->SetMapValue(id, v);
          model[id] = v;
          break;
        }
        case 2:
          if (std::uniform_int_distribution<int>(0, 9)(rng) == 0) {
            p->ClearValuesMap();
            model.clear();
          }
          break;
        case 3: {
          // A sweep over some identifiers in ascending order, twice.
          std::vector<int> ids;
          // Starts at 0 to 3 and moves on by 1 to 4, which leaves gaps: a start of 2 and steps of
          // 3 and 1 give 2, 5, 6. The second sweep then jumps back from the highest identifier to
          // the lowest.
          for (int k = std::uniform_int_distribution<int>(0, 3)(rng); k < 40; k += 1 + std::uniform_int_distribution<int>(0, 3)(rng)) ids.push_back(k);
          for (int sweep = 0; sweep < 2; ++sweep) {
            for (int k : ids) read(k);
          }
          break;
        }
        case 4:
          if (std::uniform_int_distribution<int>(0, 19)(rng) == 0) {
            auto copy = std::make_unique<TestParamPerception>(*p);
            // Half of the copies go through assignment as well, onto an object that already exists
            // under another name.
            if (std::uniform_int_distribution<int>(0, 1)(rng)) {
              auto assigned = std::make_unique<TestParamPerception>("q");
              *assigned = *copy;
              copy = std::move(assigned);
            }
            // Destroys the perception copied from, while the model stays as it is. A copy that
            // still pointed into its source's values would fail in the reads that follow.
            p = std::move(copy);
          }
          break;
        default: read(id); break;
      }
    }
  }
}

// A perception with a parameter makes the component external, one without makes it internal.
TEST(PerceptionComponent, BindingSetsTypeAndParameterFlag) {
  TestParamPerception external("seen");
  TestPerception internal("energy", 0.4f);
  QVNLComponentPerception a, b;
  // Set before binding to show that it does not survive: after SetPerception the component reads
  // -1, as the perception itself does.
  a.SetParameterValue(3);
  a.SetPerception(&external);
  b.SetPerception(&internal);
  EXPECT_EQ(a.GetComponentType(), INLComponent::EXTERNALPERCEPTION);
  EXPECT_TRUE(a.HasParameter());
  EXPECT_EQ(a.GetParameterValue(), -1);
  EXPECT_EQ(b.GetComponentType(), INLComponent::INTERNALPERCEPTION);
  EXPECT_FALSE(b.HasParameter());
  EXPECT_EQ(a.HumanReadable(), "seen");

  a.SetParameterValue(9);
  EXPECT_EQ(a.GetParameterValue(), 9);
  EXPECT_EQ(external.GetParameterValue(), 9);
  external.SetMapValue(9, 0.6f);
  a.AddInput(5.0f, true);  // not used
  // Compute returns a proposed action, which a perception component never has; its result is in
  // GetOutput.
  EXPECT_EQ(a.Compute(), nullptr);
  EXPECT_EQ(a.GetOutput(), 0.6f);
  b.Compute();
  EXPECT_EQ(b.GetOutput(), 0.4f);
}

TEST(PerceptionComponent, UnboundOutputsZeroWithDefaultLabel) {
  QVNLComponentPerception c;
  c.AddInput(0.5f, false);
  EXPECT_EQ(c.Compute(), nullptr);
  EXPECT_EQ(c.GetOutput(), 0.0f);
  EXPECT_EQ(c.HumanReadable(), "no name");
  // With no perception to pass the parameter on to, the component holds the number itself.
  c.SetParameterValue(4);
  EXPECT_EQ(c.GetParameterValue(), 4);
}

TEST(ActionComponent, ProposesItsActionWhenInputIsNotZero) {
  TestAction action("eat");
  QVNLComponentAction c;
  c.Init(&action);
  EXPECT_EQ(c.GetComponentType(), INLComponent::ACTION);
  EXPECT_EQ(c.HumanReadable(), "eat");
  // The test is for unequal to zero, not for positive: -0.0 equals zero and proposes nothing,
  // while -0.3 and NaN both propose.
  const struct {
    float input;
    bool proposes;
  } cases[] = {{0.0f, false}, {-0.0f, false}, {-0.3f, true}, {1.0f, true},
               {std::numeric_limits<float>::quiet_NaN(), true}};
  for (const auto& k : cases) {
    // Clears the previous case's input, so that the output can be compared with the one value
    // added here.
    c.Reset(true);
    c.AddInput(k.input, false);
    EXPECT_EQ(c.Compute(), k.proposes ? &action : nullptr) << "input " << k.input;
    if (k.input == k.input) {  // NaN compares unequal to itself
      EXPECT_EQ(c.GetOutput(), k.input);
      EXPECT_EQ(action.GetActivationValue(), k.input);
    }
  }
}

TEST(ActionComponent, UnboundProposesNothingWithDefaultLabel) {
  QVNLComponentAction c;
  c.AddInput(1.0f, false);
  EXPECT_EQ(c.Compute(), nullptr);
  EXPECT_EQ(c.HumanReadable(), "no name");
}

TEST(GridAction, DefaultsOwnershipAndCloneAction) {
  TestAction a("walk");
  EXPECT_TRUE(a.IsOwnedByList());
  EXPECT_FALSE(a.IsOwnedByAgent());
  // The qualified call goes past TestAction's override to the library's default, which agrees even
  // without an agent.
  EXPECT_TRUE(static_cast<QVNLAction&>(a).QVNLAction::CanExecute(nullptr));
  EXPECT_EQ(a.GetClassification(), 0.0f);
  EXPECT_EQ(a.GetActivationValue(), 0.0f);
  EXPECT_EQ(a.GetPleasure(), 0.0f);
  EXPECT_FALSE(a.HasParameter());
  EXPECT_EQ(a.HumanReadable(), "walk");

  a.SetBaseName("run");
  EXPECT_EQ(a.GetName(), "walk");
  a.UpdateName();
  EXPECT_EQ(a.GetName(), "run");

  // Every value set here differs from what the receiving action holds, so each check shows whether
  // that field was copied.
  TestAction source("source");
  source.SetClassification(0.4f);
  source.SetParameter(true);
  source.SetActivationValue(-0.7f);
  source.SetPleasure(2.5f);
  source.SetBaseName("other");
  source.SetOwnedByAgent(true);
  // Carries over classification, parameter flag, activation and pleasure, but no name. This is why
  // TestAction::Clone passes the name to the constructor before it calls CloneAction.
  a.CloneAction(&source);
  EXPECT_EQ(a.GetClassification(), 0.4f);
  EXPECT_TRUE(a.HasParameter());
  EXPECT_EQ(a.GetActivationValue(), -0.7f);
  EXPECT_EQ(a.GetPleasure(), 2.5f);
  EXPECT_EQ(a.GetName(), "run");
  EXPECT_FALSE(a.IsOwnedByAgent()) << "the base's flags are not copied";
  // UpdateName takes the name from the base name, so a copied base name would show up here as
  // "other".
  a.UpdateName();
  EXPECT_EQ(a.GetName(), "run") << "the base name is not copied";
  a.CloneAction(nullptr);  // ignored
  EXPECT_EQ(a.GetPleasure(), 2.5f);
}

// Two registered agents carrying grid perceptions and actions of the same
// names, and one carrying a plain perception and action under those names.
class ComponentCloneTest : public ::testing::Test {
 protected:
  // The raw pointers are kept only for the tests to look at; the fixture deletes none of these
  // objects itself.
  void SetUp() override {
    source_seen = new TestParamPerception("seen");
    source_energy = new TestPerception("energy", 0.1f);
    source_eat = new TestAction("eat");
    source.AddPerception(*source_seen);
    source.AddPerception(*source_energy);
    source.AddAction(*source_eat);
    source.Init();

    target_seen = new TestParamPerception("seen");
    target_energy = new TestPerception("energy", 0.8f);
    target_eat = new TestAction("eat");
    // Added in the opposite order to the source agent, so a match by position instead of by name
    // would bind the wrong perception.
    target.AddPerception(*target_energy);
    target.AddPerception(*target_seen);
    target.AddAction(*target_eat);
    target.Init();

    // The names match but the classes do not derive from the grid kinds, so finding the name alone
    // must not be enough to bind.
    wrong.AddPerception(*new PlainPerception("seen"));
    wrong.AddAction(*new PlainAction("eat"));
    wrong.Init();
  }

  struct PlainPerception : QVPerception {
    explicit PlainPerception(const std::string& name) { m_strName = name; }
    std::string HumanReadable() override { return m_strName; }
    std::string HumanReadable(int) override { return ""; }
    void Update(QVAgentInterface&) override {}
    bool Eval(int) override { return false; }
    bool Eval(int, QVPerception&) override { return false; }
    bool IsOpUnary(int) override { return false; }
    QVPerception& CreateRandomTypePerception() override { return *this; }
  };
  struct PlainAction : QVAction {
    explicit PlainAction(const std::string& name) { m_strName = name; }
    void OnActivate(QVAgentInterface*) override {}
    void OnDeactivate(QVAgentInterface*) override {}
    void OnExecute(QVAgentInterface*) override {}
  };

  TestAgent source{101};
  TestAgent target{102};
  TestAgent wrong{103};
  TestParamPerception* source_seen = nullptr;
  TestPerception* source_energy = nullptr;
  TestAction* source_eat = nullptr;
  TestParamPerception* target_seen = nullptr;
  TestPerception* target_energy = nullptr;
  TestAction* target_eat = nullptr;
};

TEST_F(ComponentCloneTest, PerceptionComponentRebindsByNameAndCarriesParameter) {
  QVNLComponentPerception c;
  c.SetPerception(source_seen);
  c.SetParameterValue(4);
  std::unique_ptr<INLComponent> copy(c.Clone(102));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->GetComponentType(), INLComponent::EXTERNALPERCEPTION);
  EXPECT_EQ(copy->GetParameterValue(), 4);
  // Cloning also sets the parameter on the target agent's own perception, not just on the copy.
  EXPECT_EQ(target_seen->GetParameterValue(), 4);
  // Both agents get a value under the same identifier, so 0.55 or 0.11 tells whose perception was
  // read.
  target_seen->SetMapValue(4, 0.55f);
  source_seen->SetMapValue(4, 0.11f);
  copy->Compute();
  EXPECT_EQ(copy->GetOutput(), 0.55f) << "reads the target's perception";

  QVNLComponentPerception internal;
  internal.SetPerception(source_energy);
  std::unique_ptr<INLComponent> internal_copy(internal.Clone(102));
  internal_copy->Compute();
  EXPECT_EQ(internal_copy->GetOutput(), 0.8f);
  EXPECT_EQ(internal_copy->HumanReadable(), "energy");
}

TEST_F(ComponentCloneTest, ActionComponentRebindsByName) {
  QVNLComponentAction c;
  c.Init(source_eat);
  std::unique_ptr<INLComponent> copy(c.Clone(102));
  copy->AddInput(0.5f, false);
  EXPECT_EQ(copy->Compute(), target_eat);
  EXPECT_EQ(target_eat->GetActivationValue(), 0.5f);
  // The copy's input reaches the target's action alone; the source's activation stays at its
  // default.
  EXPECT_EQ(source_eat->GetActivationValue(), 0.0f);
}

TEST_F(ComponentCloneTest, MissingOrWrongKindTargetLeavesTheCopyUnbound) {
  QVNLComponentPerception perception;
  perception.SetPerception(source_seen);
  perception.SetParameterValue(6);
  QVNLComponentAction action;
  action.Init(source_eat);
  for (int id : {999, 103}) {  // no such agent; plain perception and action of those names
    std::unique_ptr<INLComponent> p(perception.Clone(id));
    std::unique_ptr<INLComponent> a(action.Clone(id));
    EXPECT_EQ(p->HumanReadable(), "no name") << id;
    // Type and parameter come from the component being cloned, so they are kept even when nothing
    // is found to bind.
    EXPECT_EQ(p->GetComponentType(), INLComponent::EXTERNALPERCEPTION) << id;
    EXPECT_EQ(p->GetParameterValue(), 6) << id;
    p->Compute();
    EXPECT_EQ(p->GetOutput(), 0.0f) << id;
    // An input of 1 would make a bound component propose, so the null result comes from the
    // missing action.
    a->AddInput(1.0f, false);
    EXPECT_EQ(a->Compute(), nullptr) << id;
    EXPECT_EQ(a->HumanReadable(), "no name") << id;
  }
  // A perception agent's other perception of another name is not taken.
  TestPerception stray("stray");
  QVNLComponentPerception unnamed;
  // No agent carries this perception. The target does have another one without a parameter,
  // "energy", which must not be taken in its place.
  unnamed.SetPerception(&stray);
  std::unique_ptr<INLComponent> copy(unnamed.Clone(102));
  EXPECT_EQ(copy->HumanReadable(), "no name");
  EXPECT_EQ(copy->GetComponentType(), INLComponent::INTERNALPERCEPTION);
}

}  // namespace
