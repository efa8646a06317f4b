#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "EngineFixtures.h"
#include "OutputCapture.h"
#include "quarvel/QVAgent.h"
#include "quarvel/QVThing.h"
#include "quarvel/QVWorld.h"
#include "quarvel/qvrandom.h"

using namespace quarvel;
using namespace quarvel_test;

namespace {

std::vector<int> Ids(const QVObjectIDList& list) { return std::vector<int>(list.begin(), list.end()); }

// An observer at the origin looking along +Z, plus objects the test places.
class VisionScene : public ::testing::Test {
 protected:
  void SetUp() override {
    observer = new QVAgent(100);
    observer->SetVisionRange(10.0f);
    observer->SetVisionAngle(90.0f);
    observer->Init();
  }
  void TearDown() override { QVWorld::GetInstance()->RemoveAgent(100); }

  QVThing* Thing(int id, float x, float y, float z) {
    auto* t = new QVThing(id);
    t->SetPosition(x, y, z);
    t->Init();
    return t;
  }
  QVAgent* Agent(int id, float x, float y, float z) {
    auto* a = new QVAgent(id);
    a->SetPosition(x, y, z);
    a->Init();
    return a;
  }

  QVAgent* observer = nullptr;
};

}  // namespace

TEST_F(VisionScene, SeesOnlyActiveObjectsStrictlyInsideRangeAndFieldOfView) {
  struct Row {
    float x, y, z;
    bool active;
    bool seen;
    const char* why;
  };
  const Row rows[] = {
      {0, 0, 5, true, true, "straight ahead"},
      {0, 0, -5, true, false, "behind"},
      {5, 0, 5, true, false, "on the edge of the field of view"},
      {4.9f, 0, 5, true, true, "just inside the field of view"},
      {0, 4.9f, 5, true, true, "just inside, vertically"},
      {0, 0, 10, true, false, "at range: strict"},
      {0, 0, 9.99f, true, true, "just inside range"},
      {0, 0, 5, false, false, "inactive"},
      {0, 0, 0, true, false, "at the agent's own position"},
      {11, 0, 1, true, false, "beyond range along X alone"},
  };
  for (const Row& row : rows) {
    QVThing* t = Thing(1, row.x, row.y, row.z);
    t->SetActive(row.active);
    observer->UpdateVision();
    EXPECT_EQ(row.seen, observer->GetVisionList().size() == 1u) << row.why;
    QVWorld::GetInstance()->RemoveThing(1);
  }
}

// Forward is the local +Z axis of R = Rz * Ry * Rx: F = (cx sy cz + sx sz,
// cx sy sz - sx cz, cx cy). Each row's F is worked out by hand from that;
// the rows on two and three axes see another object under any other order
// of the three rotations, or with the angles given to the wrong axes.
TEST_F(VisionScene, RotationTurnsTheFieldOfViewAboutXThenYThenZ) {
  struct Row {
    float x_rot, y_rot, z_rot;
    int seen;
    const char* forward;
  };
  // One object at distance 5 on each half-axis.
  enum { kPlusX = 1, kMinusX, kPlusY, kMinusY, kPlusZ, kMinusZ };
  Thing(kPlusX, 5, 0, 0);
  Thing(kMinusX, -5, 0, 0);
  Thing(kPlusY, 0, 5, 0);
  Thing(kMinusY, 0, -5, 0);
  Thing(kPlusZ, 0, 0, 5);
  Thing(kMinusZ, 0, 0, -5);
  const Row rows[] = {
      {0, 0, 0, kPlusZ, "(0, 0, 1)"},
      {0, 90, 0, kPlusX, "(0, 0, 1) turned about Y: (1, 0, 0)"},
      {-90, 0, 0, kPlusY, "pitched up: (0, 1, 0)"},
      {-90, 90, 0, kPlusY, "cx 0, sx -1, sy 1: (0, 1, 0), not (1, 0, 0)"},
      {0, 90, 90, kPlusY, "sy 1, sz 1: (0, 1, 0), not (1, 0, 0)"},
      {-90, 0, 90, kMinusX, "sx -1, sz 1: (-1, 0, 0), not (0, 1, 0)"},
      {90, 90, 90, kPlusX, "sx 1, sy 1, sz 1: (1, 0, 0)"},
  };
  for (const Row& row : rows) {
    observer->SetRotation(row.x_rot, row.y_rot, row.z_rot);
    observer->UpdateVision();
    EXPECT_EQ((std::vector<int>{row.seen}), Ids(observer->GetVisionList()))
        << "rotation (" << row.x_rot << ", " << row.y_rot << ", " << row.z_rot << "), forward "
        << row.forward;
  }
  QVObjectMap& map = *QVWorld::GetInstance()->GetObjectMap();
  for (int id = kPlusX; id <= kMinusZ; ++id) EXPECT_NE(map.end(), map.find(id));
  for (int id = kPlusX; id <= kMinusZ; ++id) QVWorld::GetInstance()->RemoveThing(id);
}

TEST_F(VisionScene, DefaultAgentSeesNothingAndNeverItself) {
  Thing(1, 0, 0, 5);
  QVAgent* blind = Agent(2, 0, 0, 0);
  blind->UpdateVision();
  EXPECT_TRUE(blind->GetVisionList().empty());
  blind->SetVisionRange(10);
  blind->UpdateVision();
  EXPECT_TRUE(blind->GetVisionList().empty()) << "angle 0 sees nothing";
  blind->SetVisionAngle(360);
  blind->SetPosition(0, 0, -1);
  blind->UpdateVision();
  // The observer at the origin and the thing; never the agent itself.
  EXPECT_EQ((std::vector<int>{1, 100}), Ids(blind->GetVisionList()));
  QVWorld::GetInstance()->RemoveThing(1);
  QVWorld::GetInstance()->RemoveAgent(2);
}

TEST_F(VisionScene, ReachListAndNearestReachable) {
  observer->SetReach(3.0f);
  Thing(5, 0, 0, 2);     // seen, reachable, nearest
  Agent(7, 0, 1, 2);     // reachable, slightly farther
  Thing(8, 0, 0, -2);    // behind: in neither list
  Thing(9, 0.0f, 0, 2);  // same distance as 5, higher identifier
  Thing(3, 0, 0, 6);     // seen, out of reach
  observer->UpdateVision();
  EXPECT_EQ((std::vector<int>{3, 5, 7, 9}), Ids(observer->GetVisionList()));
  EXPECT_EQ((std::vector<int>{5, 7, 9}), Ids(observer->GetReachList()));
  EXPECT_EQ(5, observer->GetNearestReachable());
  EXPECT_TRUE(observer->IsReachable(7));
  EXPECT_FALSE(observer->IsReachable(3));
  EXPECT_FALSE(observer->IsReachable(8));
  EXPECT_EQ(5, observer->GetReachableObjectByType(QVObjectType::THING));
  EXPECT_EQ(7, observer->GetReachableObjectByType(QVObjectType::AGENT));

  QVWorld::GetInstance()->RemoveThing(5);
  QVWorld::GetInstance()->RemoveThing(9);
  observer->UpdateVision();
  EXPECT_EQ(7, observer->GetNearestReachable());
  EXPECT_EQ(-1, observer->GetReachableObjectByType(QVObjectType::THING)) << "only an agent is reachable";

  observer->SetReach(0.0f);
  observer->UpdateVision();
  EXPECT_TRUE(observer->GetReachList().empty());
  EXPECT_EQ(-1, observer->GetNearestReachable());
  for (int id : {3, 7, 8}) QVWorld::GetInstance()->RemoveObject(id);
}

TEST_F(VisionScene, FarReachableObjectsAreNeverNearest) {
  observer->SetVisionRange(10000.0f);
  observer->SetReach(10000.0f);
  Thing(1, 0, 0, 3200);  // squared distance 1.024e7
  observer->UpdateVision();
  EXPECT_EQ((std::vector<int>{1}), Ids(observer->GetReachList()));
  EXPECT_EQ(-1, observer->GetNearestReachable());
  QVWorld::GetInstance()->RemoveThing(1);
}

TEST_F(VisionScene, CursorsWalkTheListsAndAreHarmlessPastTheEnd) {
  observer->SetReach(6.0f);
  Thing(3, 0, 0, 5);
  Thing(5, 0, 0, 8);
  observer->UpdateVision();
  observer->RewindVisionList();
  std::vector<unsigned> seen;
  while (!observer->EndOfVisionList()) seen.push_back(observer->NextVisionListItem());
  EXPECT_EQ((std::vector<unsigned>{3, 5}), seen);
  EXPECT_EQ(0xFFFFFFFFu, observer->NextVisionListItem());
  observer->RewindReachList();
  ASSERT_FALSE(observer->EndOfReachList());
  EXPECT_EQ(3u, observer->NextReachListItem());
  EXPECT_TRUE(observer->EndOfReachList());

  // A new update leaves the cursors past the end, not dangling.
  observer->RewindVisionList();
  observer->UpdateVision();
  EXPECT_TRUE(observer->EndOfVisionList());
  QVWorld::GetInstance()->RemoveThing(3);
  QVWorld::GetInstance()->RemoveThing(5);
  observer->UpdateVision();
  observer->RewindVisionList();
  EXPECT_TRUE(observer->EndOfVisionList());
}

TEST_F(VisionScene, PrintedListsUseTheirFixedForm) {
  observer->SetReach(6.0f);
  Thing(3, 0, 0, 5);
  Thing(5, 0, 0, 8);
  qvtest::OutputCapture out;
  observer->PrintVisionList();
  observer->PrintReachList();
  EXPECT_EQ("Vision List: \nReach List: \n", out.Take()) << "before any update";
  observer->UpdateVision();
  observer->PrintVisionList();
  observer->PrintReachList();
  EXPECT_EQ("Vision List:  3  5 \nReach List:  3 \n", out.Take());
  EXPECT_EQ(0, out.Flushes()) << "the lists are printed without a flush";
  QVWorld::GetInstance()->RemoveThing(3);
  QVWorld::GetInstance()->RemoveThing(5);
}

namespace {

// An agent whose position and identifier queries are its own overrides, as a
// script's subclass would have them; it counts the calls vision makes.
class CountingAgent : public QVAgent {
 public:
  explicit CountingAgent(int id) : QVAgent(id) {}
  int GetID() override {
    ++ids;
    return QVAgent::GetID();
  }
  float GetX() override {
    ++xs;
    return QVAgent::GetX();
  }
  float GetY() override {
    ++ys;
    return QVAgent::GetY();
  }
  float GetZ() override {
    ++zs;
    return QVAgent::GetZ();
  }
  float GetXrot() override {
    ++rots;
    return QVAgent::GetXrot();
  }
  int ids = 0, xs = 0, ys = 0, zs = 0, rots = 0;
};

}  // namespace

TEST(VisionCalls, AxesAreTestedOneAtATimeAndRotationReadOnce) {
  auto* agent = new CountingAgent(50);
  agent->SetVisionRange(10.0f);
  agent->SetVisionAngle(90.0f);
  agent->Init();
  agent->ids = 0;
  const float positions[][3] = {{20, 0, 0}, {0, 20, 0}, {0, 0, 20}, {0, 0, 5}, {0, 1, 5}, {5, 5, 5}};
  int id = 1;
  for (const auto& p : positions) {
    auto* t = new QVThing(id++);
    t->SetPosition(p[0], p[1], p[2]);
    t->Init();
  }
  auto* inactive = new QVThing(id++);
  inactive->SetActive(false);
  inactive->Init();
  agent->UpdateVision();
  EXPECT_EQ(7, agent->ids) << "once per active object, itself included";
  EXPECT_EQ(6, agent->xs);
  EXPECT_EQ(5, agent->ys);
  EXPECT_EQ(4, agent->zs);
  EXPECT_EQ(1, agent->rots);
  EXPECT_EQ((std::vector<int>{4, 5}), Ids(agent->GetVisionList()));
  // Nothing in range: the rotation is not read at all.
  agent->SetVisionRange(0.5f);
  agent->rots = 0;
  agent->UpdateVision();
  EXPECT_EQ(0, agent->rots);
  for (int i = 1; i < id; ++i) QVWorld::GetInstance()->RemoveThing(i);
  QVWorld::GetInstance()->RemoveAgent(50);
}

TEST(VisionRule, MatchesTheArcCosineRuleEvenNearTheEdges) {
  // Reference: the rule exactly as stated, for many agents and objects,
  // many of them placed right at the edge of the field of view. Each agent
  // is turned about one axis only, by a multiple of 45 degrees, so its
  // forward is +Z turned in that plane: (sin, 0, cos) about Y, (0, -sin,
  // cos) about X.
  constexpr double kDeg = static_cast<double>(0.017453292f);
  QVSRand(99);
  std::vector<QVThing*> things;
  int next_id = 1;
  for (int x = -5; x <= 5; ++x)
    for (int y = -5; y <= 5; ++y)
      for (int z = -5; z <= 5; ++z) {
        auto* t = new QVThing(next_id++);
        t->SetPosition(x, y, z);
        t->Init();
        things.push_back(t);
      }
  const float angles[] = {0, 1, 45, 90, 90.0001f, 120, 179.9f, 180, 270, 359.99f, 360, 400};
  int seen_total = 0;
  for (float angle : angles) {
    for (int trial = 0; trial < 6; ++trial) {
      QVAgent agent(5000);  // unregistered, and no thing has its identifier
      agent.SetVisionRange(15.0f);
      agent.SetVisionAngle(angle);
      const bool about_y = QVRand() % 2 == 0;
      const float turn = static_cast<float>(QVRand() % 8 * 45);
      agent.SetRotation(about_y ? 0.0f : turn, about_y ? turn : 0.0f, 0.0f);
      agent.UpdateVision();
      const double s = std::sin(turn * kDeg), c = std::cos(turn * kDeg);
      const double fx = about_y ? s : 0.0, fy = about_y ? 0.0 : -s, fz = c;
      std::vector<int> expected;
      for (QVThing* t : things) {
        const double dx = t->GetX(), dy = t->GetY(), dz = t->GetZ();
        const double d2 = dx * dx + dy * dy + dz * dz;
        if (!(d2 < 225.0)) continue;
        if (std::acos((fx * dx + fy * dy + fz * dz) / std::sqrt(d2)) < kDeg * angle * 0.5)
          expected.push_back(t->GetID());
      }
      EXPECT_EQ(expected, Ids(agent.GetVisionList())) << "angle " << angle << ", turned " << turn
                                                       << (about_y ? " about Y" : " about X");
      seen_total += static_cast<int>(expected.size());
    }
  }
  EXPECT_GT(seen_total, 1000);
  for (QVThing* t : things) QVWorld::GetInstance()->RemoveThing(t->GetID());
}
