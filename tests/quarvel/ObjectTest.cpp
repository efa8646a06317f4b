/*
 * Pins down what engine objects hold and who destroys it: identifiers, kinds, named features,
 * positions in another object's frame, and an agent's brains, perceptions and actions. Values go
 * in through the setters and are often read back by a second route, such as the text form or the
 * agent interface. Ownership tests let an agent leave an inner block and then compare the names
 * its parts left in a list, so that list is declared outside the block. The random generator is
 * process-wide, so the lookup test seeds it before comparing draws.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "EngineFixtures.h"
#include "quarvel/QVAgent.h"
#include "quarvel/QVObject.h"
#include "quarvel/QVThing.h"
#include "quarvel/QVWorld.h"
#include "quarvel/features/QVFeatureBoolean.h"
#include "quarvel/features/QVFeatureNumber.h"
#include "quarvel/qvrandom.h"

using namespace quarvel;
using namespace quarvel_test;

// Declaration order matters: the three objects without an explicit identifier take 0, 1 and 2 from
// one counter shared by the object, thing and agent classes, while 7 and 42 in between use up
// nothing. The counter must stand at 0 when the test starts.
TEST(ObjectIdentity, CounterGivesConsecutiveIdentifiersAndExplicitOnesLeaveItAlone) {
  QVObject first;
  QVThing explicit_thing(7);
  QVAgent second;
  QVObject explicit_object(42);
  QVThing third;
  EXPECT_EQ(0, first.GetID());
  EXPECT_EQ(7, explicit_thing.GetID());
  EXPECT_EQ(1, second.GetID());
  EXPECT_EQ(42, explicit_object.GetID());
  EXPECT_EQ(2, third.GetID());
}

TEST(ObjectIdentity, KindsAreKeptOnceAndThingsAreNotAgents) {
  QVThing thing(1);
  thing.SetType(QVObjectType::THING);
  thing.SetType(QVObjectType::THING);
  EXPECT_TRUE(thing.IsType(QVObjectType::THING));
  EXPECT_FALSE(thing.IsType(QVObjectType::AGENT));
  QVAgent agent(2);
  EXPECT_TRUE(agent.IsType(QVObjectType::AGENT));
  EXPECT_FALSE(agent.IsType(QVObjectType::THING));
  QVObject plain(3);
  EXPECT_FALSE(plain.IsType(QVObjectType::AGENT));
  EXPECT_FALSE(plain.IsType(QVObjectType::THING));
}

TEST(ObjectState, PositionAndRotationAreTheObjectsOwnPoints) {
  QVObject o(1);
  EXPECT_TRUE(o.IsActive());
  EXPECT_EQ(0.0f, o.GetX());
  o.SetPosition(1.5f, -2.0f, 3.0f);
  o.SetRotation(10.0f, 20.0f, 30.0f);
  EXPECT_EQ(-2.0f, o.GetY());
  EXPECT_EQ(30.0f, o.GetZrot());
  // Both getters return references to the stored points, so a write through them shows in GetX and
  // GetYrot; a returned copy would leave 1.5 and 20.
  o.GetPosition().SetX(9.0f);
  EXPECT_EQ(9.0f, o.GetX());
  o.GetRotation().Set(1.0f, 2.0f, 3.0f);
  EXPECT_EQ(2.0f, o.GetYrot());
  o.SetActive(false);
  EXPECT_FALSE(o.IsActive());
}

TEST(Features, TextFormsOfBothKinds) {
  struct Row {
    double value;
    const char* text;
  };
  // -0.125 is exact in binary and lies midway between -0.12 and -0.13; the tie goes to the even
  // digit, -0.12. The large values must come out in full digits, without an exponent.
  const Row rows[] = {{3.0, "3.00"}, {1.0, "1.00"}, {2.5, "2.50"}, {-0.125, "-0.12"}, {0.0, "0.00"},
                      {1234567.891, "1234567.89"}, {1e20, "100000000000000000000.00"}};
  for (const Row& row : rows) {
    QVFeatureNumber f;
    f.SetValue(row.value);
    EXPECT_EQ(row.text, f.HumanReadable()) << "value " << row.value;
  }
  QVFeatureNumber huge;
  huge.SetValue(1e300);
  // 1e300 has 301 digits before the point and ".00" adds 3, so the text is 304 characters long and
  // must not be cut to a shorter buffer.
  EXPECT_EQ(301u + 3u, huge.HumanReadable().size());

  QVFeatureBoolean b;
  EXPECT_EQ("false", b.HumanReadable());
  b.SetValue(true);
  EXPECT_EQ("true", b.HumanReadable());
}

TEST(Features, FirstFeatureUnderANameIsKept) {
  QVObject o(1);
  o.CreateFeatureNumber("energy", 5.0);
  o.CreateFeatureNumber("energy", 9.0);
  EXPECT_EQ(5.0, o.GetFeatureNumber("energy"));
  EXPECT_TRUE(o.SetFeatureNumber("energy", 9.0));
  EXPECT_EQ(9.0, o.GetFeatureNumber("energy"));
  EXPECT_EQ("energy", o.GetFeature("energy")->GetName());
  EXPECT_EQ("9.00", o.GetFeature("energy")->HumanReadable());

  // A boolean under a taken name changes nothing either.
  o.CreateFeatureBoolean("energy", true);
  EXPECT_EQ("9.00", o.GetFeature("energy")->HumanReadable());

  o.CreateFeatureBoolean("hungry", false);
  o.CreateFeatureBoolean("hungry", true);
  EXPECT_FALSE(o.GetFeatureBoolean("hungry"));
  EXPECT_TRUE(o.SetFeatureBoolean("hungry", true));
  EXPECT_TRUE(o.GetFeatureBoolean("hungry"));
  EXPECT_EQ("true", o.GetFeature("hungry")->HumanReadable());
}

TEST(Features, MissingNamesAndOtherKindsFindNothing) {
  QVObject o(1);
  EXPECT_EQ(nullptr, o.GetFeature("none"));
  EXPECT_FALSE(o.SetFeatureBoolean("none", true));
  EXPECT_FALSE(o.GetFeatureBoolean("none"));
  EXPECT_FALSE(o.SetFeatureNumber("none", 1.0));
  EXPECT_EQ(0.0, o.GetFeatureNumber("none"));
  EXPECT_EQ(nullptr, o.GetFeature("none"));  // setters create nothing

  o.CreateFeatureBoolean("flag", true);
  o.CreateFeatureNumber("count", 4.0);
  // No conversion between kinds: true does not read as 1.0, nor 4.0 as true. Since 0.0 and false
  // are also the answers for a missing name, the text forms below are what show that the refused
  // setters left the stored values alone.
  EXPECT_EQ(0.0, o.GetFeatureNumber("flag"));
  EXPECT_FALSE(o.SetFeatureNumber("flag", 2.0));
  EXPECT_FALSE(o.GetFeatureBoolean("count"));
  EXPECT_FALSE(o.SetFeatureBoolean("count", true));
  EXPECT_EQ("true", o.GetFeature("flag")->HumanReadable());
  EXPECT_EQ("4.00", o.GetFeature("count")->HumanReadable());
}

TEST(Features, AgentInterfaceReachesTheAgentsNumberFeatures) {
  QVAgent agent(3);
  QVAgentInterface& view = agent;
  view.CreateFeatureNumber("energy", 2.0);
  view.CreateFeatureNumber("energy", 8.0);
  EXPECT_EQ(2.0, view.GetFeatureNumber("energy"));
  EXPECT_TRUE(view.SetFeatureNumber("energy", 4.5));
  // The qualified call reads through the QVObject base, showing that the interface writes to the
  // same store and keeps no copy.
  EXPECT_EQ(4.5, agent.QVObject::GetFeatureNumber("energy"));
  EXPECT_FALSE(view.SetFeatureNumber("other", 1.0));
}

TEST(RelativePosition, OtherObjectInOwnFrame) {
  struct Row {
    float rx, ry, rz;     // observer rotation
    float ox, oy, oz;     // other position (observer at 1, 2, 3 plus this)
    float ex, ey, ez;     // expected
  };
  // Each expected coordinate is the offset's dot product with the observer's own axis after
  // rotation, in degrees. In the second row a 90 degree turn about Y takes the forward axis
  // (0,0,1) to (1,0,0); the offset (1,0,0) lies fully along it, so local Z is 1 and X and Y are 0.
  const Row rows[] = {
      {0, 0, 0, 4, -1, 2, 4, -1, 2},        // plain difference
      {0, 90, 0, 1, 0, 0, 0, 0, 1},         // turned right: +X is ahead
      {0, 0, 90, 0, 1, 0, 1, 0, 0},         // rolled: +Y becomes local +X
      {90, 0, 0, 0, 0, 1, 0, 1, 0},         // pitched: +Z becomes local +Y
      {0, 180, 0, 0, 0, 5, 0, 0, -5},       // turned round: ahead is behind
  };
  for (const Row& r : rows) {
    QVObject self(1), other(2);
    self.SetPosition(1, 2, 3);
    self.SetRotation(r.rx, r.ry, r.rz);
    other.SetPosition(1 + r.ox, 2 + r.oy, 3 + r.oz);
    const QVPoint p = self.GetRelativePosition(other);
    EXPECT_NEAR(r.ex, p.GetX(), 1e-5) << "rotation " << r.rx << "," << r.ry << "," << r.rz;
    EXPECT_NEAR(r.ey, p.GetY(), 1e-5) << "rotation " << r.rx << "," << r.ry << "," << r.rz;
    EXPECT_NEAR(r.ez, p.GetZ(), 1e-5) << "rotation " << r.rx << "," << r.ry << "," << r.rz;
  }
}

TEST(RelativePosition, RotationsComposeXThenYThenZ) {
  // Ry(90) then Rz(90) on the forward axis (0,0,1): Ry gives (1,0,0), Rz then (0,1,0).
  QVObject self(1), other(2);
  self.SetRotation(0, 90, 90);
  other.SetPosition(0, 1, 0);
  const QVPoint p = self.GetRelativePosition(other);
  EXPECT_NEAR(0.0f, p.GetX(), 1e-6);
  EXPECT_NEAR(0.0f, p.GetY(), 1e-6);
  // The reverse order would fail here: Rz leaves (0,0,1) as it is and Ry then gives (1,0,0), so
  // local Z would be 0.
  EXPECT_NEAR(1.0f, p.GetZ(), 1e-6);
}

TEST(PerceptionAndBrainBases, DefaultsOfNewOnes) {
  TestPerception p;
  QVPerception& base = p;
  base.SetName("unnamed");
  EXPECT_EQ("unnamed", base.GetName());
  EXPECT_EQ(-1, base.GetType());
  EXPECT_FALSE(base.IsType(QVPerception::nTYPEBOOLEAN));
  EXPECT_FALSE(base.IsType(QVPerception::nTYPENUMBER));
  EXPECT_EQ(0, base.GetOpCount());
  EXPECT_FALSE(base.IsOwnedByList());

  TestBrain brain;
  EXPECT_EQ(nullptr, brain.GetAgentInterface());
  // The qualified name bypasses any override in TestBrain, so the base class answer itself is
  // checked.
  for (int id : {-1, 0, 5}) EXPECT_EQ(nullptr, brain.QVBrain::Clone(id));
}

TEST(AgentHoldings, BrainsGetTheAgentsInterfaceAndAreNotDestroyedWhenReplaced) {
  std::vector<std::string> destroyed;
  TestBrain* first = new TestBrain(&destroyed, "first");
  TestBrain* second = new TestBrain(&destroyed, "second");
  TestBrain* mandatory = new TestBrain(&destroyed, "mandatory");
  {
    QVAgent agent(12);
    agent.SetBrain(first);
    ASSERT_NE(nullptr, first->GetAgentInterface());
    EXPECT_EQ(12, first->GetAgentInterface()->GetID());
    agent.SetMandatoryBrain(mandatory);
    EXPECT_EQ(static_cast<QVAgentInterface*>(&agent), mandatory->GetAgentInterface());
    agent.SetBrain(second);
    EXPECT_EQ(second, agent.GetBrain());
    // Taking a brain out with nullptr destroys it no more than replacing it does; set again, it is
    // once more the agent's to destroy.
    agent.SetMandatoryBrain(nullptr);
    agent.SetMandatoryBrain(mandatory);
    EXPECT_TRUE(destroyed.empty());
  }
  EXPECT_EQ((std::vector<std::string>{"second", "mandatory"}), destroyed);
  // A replaced brain falls back to the caller, so first is freed here; the agent destroyed just
  // the two it still held.
  delete first;
}

TEST(AgentHoldings, DestroysWhatItOwnsOnceEachInListOrder) {
  std::vector<std::string> destroyed;
  HookLog log;
  auto* shared_brain = new TestBrain(&destroyed, "brain");
  auto* p1 = new TestPerception(&destroyed, "p1");
  auto* p2 = new TestPerception(&destroyed, "p2");
  TestPerception kept(&destroyed, "kept");
  auto* a1 = new TestAction(log, "a1");
  {
    QVAgent agent(1);
    agent.SetBrain(shared_brain);
    // The agent has to notice that both slots hold one object, or it would delete the brain twice.
    agent.SetMandatoryBrain(shared_brain);  // the same object twice
    agent.AddPerception(*p1);
    agent.AddPerception(*p2);
    agent.AddPerception(*p1);  // added twice
    agent.AddPerception(kept);
    // Adding sets the owned flag, so it has to be cleared after AddPerception. kept lives on the
    // stack, and with the flag still set the agent would delete it.
    kept.SetOwnedByList(false);  // given back to its builder
    agent.AddAction(*a1);
    agent.AddAction(*a1);
    EXPECT_TRUE(p1->IsOwnedByList());
    EXPECT_TRUE(a1->IsOwnedByList());
    EXPECT_TRUE(a1->IsOwnedByAgent());
  }
  EXPECT_EQ((std::vector<std::string>{"brain", "p1", "p2"}), destroyed);
  EXPECT_EQ((std::vector<std::string>{"a1"}), log.destroyed);
}

TEST(AgentHoldings, LookupsByNameAndAtRandom) {
  HookLog log;
  QVAgent agent(1);
  EXPECT_EQ(nullptr, agent.GetPerception("eye"));
  EXPECT_EQ(nullptr, agent.GetAction("walk"));
  QVSRand(5);
  EXPECT_EQ(nullptr, agent.GetRandomPerception());
  EXPECT_EQ(nullptr, agent.GetRandomAction());
  ReferenceStream untouched(5);
  EXPECT_EQ(untouched.Next(), QVRand()) << "an empty list must not draw";

  auto* eye1 = new TestPerception(nullptr, "eye");
  auto* eye2 = new TestPerception(nullptr, "eye");
  auto* ear = new TestPerception(nullptr, "ear");
  agent.AddPerception(*eye1);
  agent.AddPerception(*eye2);
  agent.AddPerception(*ear);
  EXPECT_EQ(eye1, agent.GetPerception("eye"));
  EXPECT_EQ(ear, agent.GetPerception("ear"));
  EXPECT_EQ(nullptr, agent.GetPerception("Eye"));
  auto* walk = new TestAction(log, "walk");
  auto* eat = new TestAction(log, "eat");
  agent.AddAction(*walk);
  agent.AddAction(*eat);
  EXPECT_EQ(eat, agent.GetAction("eat"));
  EXPECT_EQ(2u, agent.GetActionList()->size());
  EXPECT_EQ(3u, agent.GetPerceptionList()->size());

  QVSRand(77);
  ReferenceStream expected(77);
  for (int i = 0; i < 20; ++i) {
    // One draw per pick, reduced modulo the list size. The two streams run in step, perceptions
    // taking the odd draws and actions the even ones, so a single extra draw would shift the picks
    // that follow.
    EXPECT_EQ((*agent.GetPerceptionList())[expected.Next() % 3], agent.GetRandomPerception());
    EXPECT_EQ((*agent.GetActionList())[expected.Next() % 2], agent.GetRandomAction());
  }
}

TEST(AgentHoldings, NewAgentsStartWithoutThoughtOrNearest) {
  QVAgent a;
  QVAgent b(9);
  for (QVAgent* agent : {&a, &b}) {
    EXPECT_EQ(0.0, agent->GetTimeSinceLastThink());
    // Counted identifiers start at 0, so -1 cannot be mistaken for one of them.
    EXPECT_EQ(-1, agent->GetNearestReachable());
    EXPECT_FALSE(agent->IsDead());
    EXPECT_EQ(nullptr, agent->GetBrain());
    EXPECT_TRUE(agent->EndOfVisionList());
    EXPECT_TRUE(agent->EndOfReachList());
    EXPECT_EQ("", agent->GetName());
  }
  a.SetName("ann");
  EXPECT_EQ("ann", a.GetName());
  a.Die();
  EXPECT_TRUE(a.IsDead());
}
