#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <typeinfo>
#include <vector>

#include "EngineFixtures.h"
#include "FlatVision.h"
#include "quarvel/QVAgent.h"
#include "quarvel/QVThing.h"
#include "quarvel/QVWorld.h"
#include "quarvel/qvrandom.h"

using namespace quarvel;
using namespace quarvel_test;

namespace {

QVWorld& World() { return *QVWorld::GetInstance(); }

// The test's own generator, so the scenes do not depend on the engine's.
class Dice {
 public:
  explicit Dice(std::uint64_t seed) : m_State(seed * 2654435761u + 1) {}
  std::uint32_t Next() {
    // The unsigned product wraps modulo 2^64, which is intended. The shift drops the low bits, the
    // weakest of such a generator, and leaves 31.
    m_State = m_State * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<std::uint32_t>(m_State >> 33);
  }
  // Both ends are included: Int(0, 3) takes the remainder by 4. An empty range such as Int(0, -1)
  // would divide by zero, so callers must keep hi at or above lo.
  int Int(int lo, int hi) { return lo + static_cast<int>(Next() % static_cast<std::uint32_t>(hi - lo + 1)); }
  float Real(float lo, float hi) { return lo + (hi - lo) * static_cast<float>(Next() % 100000) / 100000.0f; }
  bool Chance(int percent) { return Int(0, 99) < percent; }

 private:
  std::uint64_t m_State;
};

struct Seen {
  std::vector<int> vision;
  std::vector<int> reach;
  int nearest = -1;
  // The vectors are compared element by element, so a correct set of identifiers in another order
  // still fails. A nearest of -1 means nothing qualified.
  bool operator==(const Seen& o) const { return vision == o.vision && reach == o.reach && nearest == o.nearest; }
};

std::string Show(const Seen& s) {
  std::string text = "vision {";
  for (int id : s.vision) text += " " + std::to_string(id);
  text += " } reach {";
  for (int id : s.reach) text += " " + std::to_string(id);
  return text + " } nearest " + std::to_string(s.nearest);
}

// GoogleTest finds this by argument-dependent lookup and prints readable lists on a failure
// instead of raw bytes.
void PrintTo(const Seen& s, std::ostream* os) { *os << Show(s); }

// What a looking agent is set up with.
struct Viewer {
  // Two tests fill this with a plain brace list, so the order of the members is part of their
  // meaning.
  int id;
  float x, y, z, xrot, yrot, zrot;
  float range, angle, reach;
};

// The rule as written, straight over the registry: every active object but
// the viewer, axis tests one at a time, the arc cosine of the ratio.
Seen BruteForce(const Viewer& v) {
  // The factor is a float widened to double, and its rounding is part of the rule. A more exact
  // constant would move the limit and could change the answer for objects lying on an edge.
  constexpr double kDeg = static_cast<double>(0.017453292f);
  const float quad_range = v.range * v.range;
  const float quad_reach = v.reach * v.reach;
  const double ax = v.xrot * kDeg, ay = v.yrot * kDeg, az = v.zrot * kDeg;
  // The forward direction is +Z after the turns about X, then Y, then Z. Without rotation it is
  // (0, 0, 1); with only yrot at 90 it is (1, 0, 0), up to rounding.
  const double fx = std::cos(ax) * std::sin(ay) * std::cos(az) + std::sin(ax) * std::sin(az);
  const double fy = std::cos(ax) * std::sin(ay) * std::sin(az) - std::sin(ax) * std::cos(az);
  const double fz = std::cos(ax) * std::cos(ay);
  Seen seen;
  // This start value is also a limit: an object whose squared distance is 1e7 or more can be
  // reachable but never nearest.
  double best = 1e7;
  for (const auto& entry : *World().GetObjectMap()) {
    const QVObject& o = *entry.second;
    if (!o.IsActive() || entry.first == v.id) continue;
    const double dx = static_cast<double>(o.GetX()) - v.x;
    if (dx * dx > quad_range) continue;
    const double dy = static_cast<double>(o.GetY()) - v.y;
    if (dy * dy > quad_range) continue;
    const double dz = static_cast<double>(o.GetZ()) - v.z;
    if (dz * dz > quad_range) continue;
    const double d2 = dx * dx + dy * dy + dz * dz;
    // The axis tests let an object exactly at range through; this strict test rejects it. With
    // range 0 nothing passes, as 0 < 0 is false.
    if (!(d2 < quad_range)) continue;
    // The negated form makes NaN count as unseen. That covers an object at the viewer's own
    // position, where the ratio is 0/0, and a ratio rounded past 1 or -1, where acos has no
    // result. At 360 degrees the limit is about 3.14159263, just under pi, so an object exactly
    // behind stays unseen.
    if (!(std::acos((fx * dx + fy * dy + fz * dz) / std::sqrt(d2)) < kDeg * v.angle * 0.5)) continue;
    seen.vision.push_back(entry.first);
    if (v.reach != 0.0f && d2 < quad_reach) {
      // The map is walked in ascending order and the test is strict, so of two objects at the same
      // distance the lower identifier stays nearest.
      if (d2 < best) {
        best = d2;
        seen.nearest = entry.first;
      }
      seen.reach.push_back(entry.first);
    }
  }
  return seen;
}

// A script's agent in spirit: it answers its own queries itself (the same
// values), which keeps the library on its general path.
class AskedAgent : public QVAgent {
 public:
  explicit AskedAgent(int id) : QVAgent(id) {}
  int GetID() override { return QVAgent::GetID(); }
  float GetX() override { return QVAgent::GetX(); }
  float GetY() override { return QVAgent::GetY(); }
  float GetZ() override { return QVAgent::GetZ(); }
  float GetXrot() override { return QVAgent::GetXrot(); }
  float GetYrot() override { return QVAgent::GetYrot(); }
  float GetZrot() override { return QVAgent::GetZrot(); }
};

// A subclass that overrides nothing its vision reads and says so: it takes
// the walk over the world's arrays, as a plain agent does.
class SayingAgent : public QVAgent {
 public:
  explicit SayingAgent(int id) : QVAgent(id) { SetNativeQueries(kAllNativeQueries); }
};

// Answers every query itself, and says a random few of them are native:
// those are read directly, the others still asked.
class PartlyAskedAgent : public AskedAgent {
 public:
  PartlyAskedAgent(int id, unsigned int native) : AskedAgent(id) { SetNativeQueries(native); }
};

void LookWith(QVAgent& a, const Viewer& v) {
  a.SetPosition(v.x, v.y, v.z);
  a.SetRotation(v.xrot, v.yrot, v.zrot);
  a.SetVisionRange(v.range);
  a.SetVisionAngle(v.angle);
  a.SetReach(v.reach);
}

// Each call updates vision again and copies the lists out, so a result does not change when the
// agent looks again.
Seen Library(QVAgent& a) {
  a.UpdateVision();
  Seen s;
  s.vision.assign(a.GetVisionList().begin(), a.GetVisionList().end());
  s.reach.assign(a.GetReachList().begin(), a.GetReachList().end());
  s.nearest = a.GetNearestReachable();
  return s;
}

Seen Anchor(const Viewer& v) {
  quarvel_bench::FlatViewer flat;
  flat.id = v.id;
  flat.x = v.x, flat.y = v.y, flat.z = v.z;
  flat.xrot = v.xrot, flat.yrot = v.yrot, flat.zrot = v.zrot;
  // The squares are formed in float, as in BruteForce; squaring in double could give a slightly
  // different limit.
  flat.quad_range = v.range * v.range;
  flat.reach = v.reach;
  flat.quad_reach = v.reach * v.reach;
  flat.angle = v.angle;
  quarvel_bench::FlatUpdateVision(quarvel_bench::FlatScene::Of(World()), flat);
  Seen s;
  s.vision.assign(flat.vision.begin(), flat.vision.end());
  s.reach.assign(flat.reach_list.begin(), flat.reach_list.end());
  s.nearest = flat.nearest;
  return s;
}

float RandomAngle(Dice& dice) {
  // Multiples of 45 and 90 degrees put grid objects exactly on edges or axes, while the other two
  // cases cover ordinary angles up to two full turns either way.
  switch (dice.Int(0, 3)) {
    case 0: return static_cast<float>(dice.Int(-8, 8) * 45);
    case 1: return static_cast<float>(dice.Int(-4, 4) * 90);
    case 2: return static_cast<float>(dice.Int(-720, 720));
    default: return dice.Real(-720.0f, 720.0f);
  }
}

// Half of the objects sit on an integer grid around the viewers, where many
// lie exactly on a field-of-view edge, straight ahead or straight behind.
float Coordinate(Dice& dice, bool on_grid) { return on_grid ? static_cast<float>(dice.Int(-6, 6)) : dice.Real(-9, 9); }

}  // namespace

TEST(VisionEquivalence, LibraryPathsAndAnchorAgreeWithTheRuleOverRandomScenes) {
  const float field_angles[] = {0, 1, 45, 60, 90, 90.0001f, 120, 179.9f, 180, 181, 270, 300, 359.99f, 360, 400};
  int compared = 0, seen_total = 0, reach_total = 0;
  for (std::uint64_t seed = 1; seed <= 120; ++seed) {
    Dice dice(seed);
    // Sparse identifiers, negative ones included; things and agents.
    std::set<int> ids;
    const int objects = dice.Int(0, 70);
    while (static_cast<int>(ids.size()) < objects) ids.insert(dice.Int(-500, 5000));
    std::vector<int> registered;
    for (int id : ids) {
      const bool on_grid = dice.Chance(50);
      QVObject* o = nullptr;
      if (dice.Chance(50)) {
        auto* t = new QVThing(id);
        t->Init();
        o = t;
      } else {
        auto* a = new QVAgent(id);
        a->Init();
        o = a;
      }
      o->SetPosition(Coordinate(dice, on_grid), Coordinate(dice, on_grid), Coordinate(dice, on_grid));
      if (dice.Chance(15)) o->SetActive(false);
      registered.push_back(id);
    }
    // Viewers: registered at a fresh identifier, or one of the objects above
    // looking from its own place (which it must never see).
    for (int round = 0; round < 8; ++round) {
      const bool on_grid = dice.Chance(60);
      Viewer v{};
      v.id = registered.empty() || dice.Chance(50) ? 6000 + round : registered[dice.Int(0, static_cast<int>(registered.size()) - 1)];
      if (QVObject* at = World().GetObject(v.id)) {
        v.x = at->GetX(), v.y = at->GetY(), v.z = at->GetZ();
      } else {
        v.x = Coordinate(dice, on_grid), v.y = Coordinate(dice, on_grid), v.z = Coordinate(dice, on_grid);
      }
      v.xrot = RandomAngle(dice), v.yrot = RandomAngle(dice), v.zrot = RandomAngle(dice);
      v.angle = dice.Chance(70) ? field_angles[dice.Int(0, 14)] : dice.Real(0, 400);
      v.range = dice.Chance(10) ? 0.0f : dice.Real(1, 16);
      v.reach = dice.Chance(20) ? 0.0f : dice.Real(0, v.range);

      const Seen expected = BruteForce(v);
      SCOPED_TRACE("seed " + std::to_string(seed) + " round " + std::to_string(round) + ": expected " +
                   Show(expected));
      QVObject* own = World().GetObject(v.id);
      if (own && own->IsType(QVObjectType::AGENT) && typeid(*own) == typeid(QVAgent)) {
        auto& a = static_cast<QVAgent&>(*own);
        LookWith(a, v);
        EXPECT_EQ(expected, Library(a)) << "a registered plain agent: " << Show(Library(a));
      }
      QVAgent plain(v.id);  // looks without being registered
      AskedAgent asked(v.id);
      SayingAgent saying(v.id);
      PartlyAskedAgent partly(v.id, static_cast<unsigned int>(dice.Int(0, QVAgent::kAllNativeQueries - 1)));
      for (QVAgent* a : {static_cast<QVAgent*>(&plain), static_cast<QVAgent*>(&asked),
                         static_cast<QVAgent*>(&saying), static_cast<QVAgent*>(&partly)}) {
        LookWith(*a, v);
      }
      QVSRand(static_cast<unsigned>(seed));
      const Seen by_plain = Library(plain);
      const Seen by_asked = Library(asked);
      const Seen by_saying = Library(saying);
      const Seen by_partly = Library(partly);
      EXPECT_EQ(ReferenceStream(static_cast<unsigned>(seed)).Next(), QVRand()) << "vision draws nothing";
      EXPECT_EQ(expected, by_plain) << "plain agent: " << Show(by_plain);
      // Again, from the lists the first update left (a full list is
      // written while the walk goes).
      EXPECT_EQ(expected, Library(plain)) << "plain agent, second update";
      EXPECT_EQ(expected, by_asked) << "agent answering itself: " << Show(by_asked);
      EXPECT_EQ(expected, by_saying) << "subclass saying its queries are native: " << Show(by_saying);
      EXPECT_EQ(expected, by_partly) << "agent with queries " << partly.GetNativeQueries()
                                     << " native: " << Show(by_partly);
      EXPECT_EQ(expected, Anchor(v)) << "flat anchor: " << Show(Anchor(v));
      ++compared;
      seen_total += static_cast<int>(expected.vision.size());
      reach_total += static_cast<int>(expected.reach.size());
    }
    for (int id : registered) World().RemoveObject(id);
  }
  // The scenes must not be trivially empty.
  EXPECT_EQ(960, compared);
  EXPECT_GT(seen_total, 3000);
  EXPECT_GT(reach_total, 300);
}

TEST(VisionEquivalence, ObjectsExactlyOnTheEdgeOrStraightAheadFollowTheRule) {
  // A viewer at the origin turned about each axis in right angles, objects
  // on an integer shell: every ratio is 0, +-1, +-1/sqrt(2) or near, where
  // the rounding of the ratio decides.
  std::vector<int> ids;
  int id = 1;
  for (int x = -3; x <= 3; ++x)
    for (int y = -3; y <= 3; ++y)
      for (int z = -3; z <= 3; ++z) {
        auto* t = new QVThing(id);
        t->SetPosition(static_cast<float>(x), static_cast<float>(y), static_cast<float>(z));
        t->Init();
        ids.push_back(id++);
      }
  int compared = 0;
  for (float angle : {90.0f, 180.0f, 270.0f, 360.0f, 120.0f, 60.0f})
    for (int rx = -1; rx <= 2; ++rx)
      for (int ry = -1; ry <= 2; ++ry)
        for (int rz = 0; rz <= 1; ++rz) {
          const Viewer v{0, 0, 0, 0, rx * 90.0f, ry * 90.0f, rz * 45.0f, 6.0f, angle, 2.0f};
          QVAgent plain(0);
          LookWith(plain, v);
          const Seen expected = BruteForce(v);
          for (int update = 0; update < 2; ++update) {
            EXPECT_EQ(expected, Library(plain)) << "angle " << angle << " rotation " << v.xrot << " " << v.yrot
                                                << " " << v.zrot << " update " << update;
          }
          EXPECT_EQ(expected, Anchor(v));
          ++compared;
        }
  EXPECT_EQ(6 * 4 * 4 * 2, compared);
  for (int i : ids) World().RemoveThing(i);
}

TEST(VisionEquivalence, ObjectsStraightAheadOrBehindAtAnyRotationFollowTheRule) {
  // Objects placed along the forward direction (as floats): the ratio lies
  // within rounding of 1 or -1 and, rounded past it, sees nothing.
  constexpr double kDeg = static_cast<double>(0.017453292f);
  Dice dice(7);
  int compared = 0, beyond_one = 0;
  for (int trial = 0; trial < 300; ++trial) {
    const Viewer v{0, dice.Real(-3, 3), dice.Real(-3, 3), dice.Real(-3, 3), RandomAngle(dice), RandomAngle(dice),
                   RandomAngle(dice), 40.0f, dice.Chance(50) ? 360.0f : dice.Real(1, 359), 40.0f};
    const double ax = v.xrot * kDeg, ay = v.yrot * kDeg, az = v.zrot * kDeg;
    const double f[3] = {std::cos(ax) * std::sin(ay) * std::cos(az) + std::sin(ax) * std::sin(az),
                         std::cos(ax) * std::sin(ay) * std::sin(az) - std::sin(ax) * std::cos(az),
                         std::cos(ax) * std::cos(ay)};
    std::vector<int> ids;
    for (int k = 1; k <= 12; ++k) {
      const double t = (k % 2 ? 1.0 : -1.0) * dice.Real(0.5f, 30.0f);
      auto* thing = new QVThing(k);
      thing->SetPosition(static_cast<float>(v.x + t * f[0]), static_cast<float>(v.y + t * f[1]),
                         static_cast<float>(v.z + t * f[2]));
      thing->Init();
      ids.push_back(k);
      const double dx = static_cast<double>(thing->GetX()) - v.x, dy = static_cast<double>(thing->GetY()) - v.y,
                   dz = static_cast<double>(thing->GetZ()) - v.z;
      const double ratio = (f[0] * dx + f[1] * dy + f[2] * dz) / std::sqrt(dx * dx + dy * dy + dz * dz);
      beyond_one += ratio > 1.0 || ratio < -1.0;
    }
    QVAgent plain(0);
    LookWith(plain, v);
    const Seen expected = BruteForce(v);
    EXPECT_EQ(expected, Library(plain)) << "trial " << trial << ": " << Show(expected);
    EXPECT_EQ(expected, Library(plain)) << "trial " << trial << ", second update";
    EXPECT_EQ(expected, Anchor(v));
    ++compared;
    for (int id : ids) World().RemoveThing(id);
  }
  EXPECT_EQ(300, compared);
  EXPECT_GT(beyond_one, 50) << "the placements must reach past +-1 often";
}

// The walk reads the world's copy of the positions: every way of moving,
// switching off or (un)registering an object between two updates shows in
// the next one.
TEST(VisionEquivalence, ChangesBetweenUpdatesShowInTheNextOne) {
  struct Case {
    const char* what;
    std::function<void(QVThing&)> change;
    bool seen_after;
  };
  const std::vector<Case> cases = {
      {"nothing", [](QVThing&) {}, true},
      {"SetPosition behind", [](QVThing& t) { t.SetPosition(0, 0, -5); }, false},
      {"point's SetZ behind", [](QVThing& t) { t.GetPosition().SetZ(-5); }, false},
      {"point's SetX aside", [](QVThing& t) { t.GetPosition().SetX(50); }, false},
      {"point's SetY aside", [](QVThing& t) { t.GetPosition().SetY(50); }, false},
      {"point's Set behind", [](QVThing& t) { t.GetPosition().Set(0, 0, -5); }, false},
      {"point assigned behind", [](QVThing& t) { t.GetPosition() = QVPoint(0, 0, -5); }, false},
      {"switched off", [](QVThing& t) { t.SetActive(false); }, false},
      {"removed", [](QVThing& t) { World().RemoveThing(t.QVObject::GetID()); }, false},
  };
  for (const Case& c : cases) {
    auto* thing = new QVThing(2);
    thing->SetPosition(0, 0, 5);
    thing->Init();
    auto* far = new QVThing(3);
    far->SetPosition(0, 0, -5);
    far->Init();
    QVAgent agent(1);
    agent.SetVisionRange(10);
    agent.SetVisionAngle(90);
    ASSERT_EQ(std::vector<int>{2}, Library(agent).vision) << c.what;
    c.change(*thing);
    const std::vector<int> expected = c.seen_after ? std::vector<int>{2} : std::vector<int>{};
    EXPECT_EQ(expected, Library(agent).vision) << c.what;
    // And back: the object behind comes into view, one registered meanwhile too.
    far->GetPosition().SetZ(6);
    auto* late = new QVThing(4);
    late->SetPosition(1, 0, 7);
    late->Init();
    std::vector<int> now = expected;
    now.push_back(3);
    now.push_back(4);
    EXPECT_EQ(now, Library(agent).vision) << c.what;
    for (int id : {2, 3, 4}) World().RemoveThing(id);
  }
}

// A query the agent overrides is asked as often as the rule reads it, even
// when the others are native; a native one is not called at all.
TEST(VisionEquivalence, QueriesNotMarkedNativeAreAskedAsTheRuleReadsThem) {
  class CountingAgent : public QVAgent {
   public:
    explicit CountingAgent(int id) : QVAgent(id) {}
    int GetID() override { return ++ids, QVAgent::GetID(); }
    float GetX() override { return ++xs, QVAgent::GetX(); }
    float GetY() override { return ++ys, QVAgent::GetY(); }
    float GetZrot() override { return ++zrots, QVAgent::GetZrot(); }
    int ids = 0, xs = 0, ys = 0, zrots = 0;
  };
  // Two objects within range, one whose X alone is out of range.
  for (int id : {2, 3, 4}) {
    auto* t = new QVThing(id);
    t->SetPosition(id == 4 ? 50.0f : 0.0f, 0, static_cast<float>(id));
    t->Init();
  }
  struct Case {
    unsigned int native;
    int ids, xs, ys, zrots;
  };
  const Case cases[] = {
      {0, 3, 3, 2, 1},
      {QVAgent::kNativeX | QVAgent::kNativeID, 0, 0, 2, 1},
      {QVAgent::kNativeY | QVAgent::kNativeZrot, 3, 3, 0, 0},
      {QVAgent::kAllNativeQueries, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    CountingAgent agent(1);
    agent.SetVisionRange(10);
    agent.SetVisionAngle(90);
    agent.SetNativeQueries(c.native);
    EXPECT_EQ((std::vector<int>{2, 3}), Library(agent).vision) << "native " << c.native;
    EXPECT_EQ(c.ids, agent.ids) << "GetID, native " << c.native;
    EXPECT_EQ(c.xs, agent.xs) << "GetX, native " << c.native;
    EXPECT_EQ(c.ys, agent.ys) << "GetY, native " << c.native;
    EXPECT_EQ(c.zrots, agent.zrots) << "GetZrot, native " << c.native;
  }
  for (int id : {2, 3, 4}) World().RemoveThing(id);
}
