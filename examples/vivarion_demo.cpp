// The world of examples/demo.py written in C++: foragers on a floor walk to
// the nearest food, eat and reproduce, and die when out of energy; a ball
// bounces beside them. Here the foragers are steered by plain code instead
// of a grid brain, and the camera, which C++ can reach, starts above the
// field looking down on it. Runs until Escape or Q is pressed, or for
// --frames N passes (for unattended runs, e.g. under Xvfb), at most --fps F
// passes a second (default 60, 0 for no limit).
//
//   vivarion_demo [--frames N] [--fps F]

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "CAgent.h"
#include "CEventHandler.h"
#include "CPhysicsObject.h"
#include "CPhysicsThing.h"
#include "CThing.h"
#include "CWorld.h"
#include "quarvel/QVAgent.h"
#include "quarvel/QVThing.h"

namespace {

const double kFloorTop = -16.0;
const double kFieldX[2] = {-28.0, 28.0};
const double kFieldZ[2] = {25.0, 62.0};
const int kFoodBites = 5;
const int kRegrowFrames = 30;
const double kBiteEnergy = 2.0;
const int kStartAgents = 6;
const size_t kMaxAgents = 14;
const double kStartEnergy = 8.0;
const double kReproduceAt = 16.0;
const double kStepCost = 0.02;
const double kVisionRange = 45.0;
const double kReach = 4.0;
const double kTurn = 6.0;
const double kStride = 0.3;
const double kAgentSize = 3.2;
const double kFoodSize = 3.0;
const double kBallRadius = 2.5;
const double kDegrees = 57.29577951308232;

// Meshes built in memory, so the demo needs no files.
int AddMesh(const char* name, irr::scene::IMesh* p_mesh) {
  irr::scene::SAnimatedMesh* p_animated = new irr::scene::SAnimatedMesh(p_mesh);
  p_mesh->drop();
  CWorld::GetSceneManager()->getMeshCache()->addMesh(name, p_animated);
  p_animated->drop();
  return CWorld::AddMesh(name);
}

class QuitOnKey : public CEventHandler {
 public:
  bool OnKeyDown(int n_key_code, int, bool, bool) override {
    if (n_key_code == irr::KEY_ESCAPE || n_key_code == irr::KEY_KEY_Q) {
      CWorld::Stop();
      return true;
    }
    return false;
  }
};

class Food;
class Forager;

// What happened so far, for the panel and the summary.
struct Census {
  std::vector<Food*> food;
  std::map<int, Forager*> alive;
  int lived = 0, born = 0, died = 0, bites = 0;
  double PerAgent(double d_value) const { return lived ? d_value / lived : 0.0; }
};

// A patch of food bites that grows one back every kRegrowFrames frames.
class Food : public CThing {
 public:
  Food(int n_mesh, double d_x, double d_z) {
    SetMesh(n_mesh);
    SetScale(kFoodSize / 2, kFoodSize / 2, kFoodSize / 2);
    SetColor(0.95, 0.55, 0.1);
    SetPos(d_x, kFloorTop + kFoodSize / 2, d_z);
    Init();
    GetQVThing()->CreateFeatureNumber("food", m_nBites);
    AddFeatureLabel("food");
  }
  int Bites() const { return m_nBites; }
  void Bite() { SetBites(m_nBites - 1); }
  void OnObjectUpdate() override {
    if (++m_nFrames % kRegrowFrames == 0 && m_nBites < kFoodBites) SetBites(m_nBites + 1);
  }

 private:
  void SetBites(int n_bites) {
    m_nBites = n_bites;
    GetQVThing()->SetFeatureNumber("food", n_bites);
  }
  int m_nBites = kFoodBites;
  int m_nFrames = 0;
};

// Turns towards the nearest food it sees and walks on; eats what it reaches.
// The world runner removes and destroys it once it has died.
class Forager : public CAgent {
 public:
  Forager(int n_mesh, Census& c_census, double d_x, double d_z, double d_heading,
          double d_energy)
      : m_nMesh(n_mesh), m_cCensus(c_census), m_dEnergy(d_energy) {
    SetMesh(n_mesh);
    SetScale(kAgentSize / 2, kAgentSize / 2, kAgentSize / 2);
    SetColor(0.25, 0.45, 1.0);
    SetPos(d_x, kFloorTop + kAgentSize / 2, d_z);
    SetRotation(0, d_heading, 0);
    Init();
    SetName("forager " + std::to_string(GetID()));
    m_cCensus.alive[GetID()] = this;
    ++m_cCensus.lived;
  }

  void OnObjectUpdate() override {
    if (IsDead()) return;
    Steer();
    m_dEnergy -= kStepCost;
    if (m_dEnergy <= 0) {
      Die();
      ++m_cCensus.died;
    } else if (m_dEnergy >= kReproduceAt && m_cCensus.alive.size() < kMaxAgents) {
      Reproduce();
    }
  }

  // A child behind it with half its energy.
  void Reproduce() override {
    m_dEnergy /= 2;
    const double d_behind = (GetRotationY() + 180.0) / kDegrees;
    const double d_x = Clamp(GetX() + kAgentSize * std::sin(d_behind), kFieldX);
    const double d_z = Clamp(GetZ() + kAgentSize * std::cos(d_behind), kFieldZ);
    new Forager(m_nMesh, m_cCensus, d_x, d_z, std::fmod(GetRotationY() + 180.0, 360.0),
                m_dEnergy);
    ++m_cCensus.born;
  }

  void OnDelete() override { m_cCensus.alive.erase(GetID()); }

 private:
  static double Clamp(double d_value, const double* range) {
    return std::fmin(std::fmax(d_value, range[0]), range[1]);
  }

  void Steer() {
    Food* p_nearest = nullptr;
    double d_nearest = kVisionRange;
    for (Food* p_food : m_cCensus.food) {
      const double d = std::hypot(p_food->GetX() - GetX(), p_food->GetZ() - GetZ());
      if (p_food->Bites() > 0 && d < d_nearest) {
        p_nearest = p_food;
        d_nearest = d;
      }
    }
    double d_heading = GetRotationY();
    if (p_nearest && d_nearest <= kReach && m_dEnergy < kReproduceAt) {  // eats until fed
      p_nearest->Bite();
      m_dEnergy += kBiteEnergy;
      ++m_cCensus.bites;
    } else if (p_nearest) {
      const double d_bearing = std::remainder(
          std::atan2(p_nearest->GetX() - GetX(), p_nearest->GetZ() - GetZ()) * kDegrees -
              d_heading,
          360.0);
      d_heading += d_bearing > 0 ? kTurn : -kTurn;
    }
    const double d_x = GetX() + kStride * std::sin(d_heading / kDegrees);
    const double d_z = GetZ() + kStride * std::cos(d_heading / kDegrees);
    if (d_x < kFieldX[0] || d_x > kFieldX[1] || d_z < kFieldZ[0] || d_z > kFieldZ[1])
      d_heading += 180.0;
    else if (Crowded(d_x, d_z))
      d_heading += 45.0;  // round the other agent
    else
      SetPos(d_x, GetY(), d_z);
    SetRotation(0, std::fmod(d_heading + 360.0, 360.0), 0);
  }

  bool Crowded(double d_x, double d_z) const {
    for (const auto& entry : m_cCensus.alive) {
      const Forager* p_other = entry.second;
      if (p_other == this) continue;
      const double d_gap = std::hypot(d_x - p_other->GetX(), d_z - p_other->GetZ());
      if (d_gap < kAgentSize &&
          d_gap < std::hypot(GetX() - p_other->GetX(), GetZ() - p_other->GetZ()))
        return true;
    }
    return false;
  }

  int m_nMesh;
  Census& m_cCensus;
  double m_dEnergy;
};

// A rigid body that falls and bounces off the floor.
class Ball : public CPhysicsThing {
 public:
  Ball(int n_mesh, double d_x, double d_height, double d_z) {
    SetMesh(n_mesh);
    SetColor(0.9, 0.15, 0.2);
    SetGeometry(CPhysicsObject::SPHERE_GEOMETRY);
    SetSize(2 * kBallRadius, 2 * kBallRadius, 2 * kBallRadius);
    SetDensity(1.0);
    SetPos(d_x, kFloorTop + kBallRadius + d_height, d_z);
    Init();
  }
  void OnObjectUpdate() override {
    const bool b_falling = GetLinearVelocityY() < 0;
    if (m_bFalling && !b_falling) ++m_nBounces;
    m_bFalling = b_falling;
  }
  int Bounces() const { return m_nBounces; }

 private:
  bool m_bFalling = true;
  int m_nBounces = 0;
};

// Invisible: counts frames, keeps the panel's figures up to date, holds the
// loop to at most d_fps passes a second (0: as fast as it goes) and stops it
// after the last frame (none: only a key stops it).
class Clock : public CSimObject {
 public:
  Clock(const Census& c_census, long n_frames, double d_fps)
      : m_cCensus(c_census), m_nLast(n_frames) {
    if (d_fps > 0)
      m_cPeriod = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
          std::chrono::duration<double>(1.0 / d_fps));
    SetActive(false);
    Init();
  }
  void OnObjectUpdate() override {
    ++m_nFrames;
    CWorld::SetAverageEnergy(m_cCensus.PerAgent(m_cCensus.bites * kBiteEnergy));
    CWorld::SetAverageReproductions(m_cCensus.PerAgent(m_cCensus.born));
    if ((m_nLast > 0 && m_nFrames >= m_nLast) || m_cCensus.alive.empty()) CWorld::Stop();
    if (m_cPeriod.count() > 0) {
      m_tNext += m_cPeriod;
      std::this_thread::sleep_until(m_tNext);
    }
  }
  long Frames() const { return m_nFrames; }

 private:
  const Census& m_cCensus;
  long m_nLast;
  long m_nFrames = 0;
  std::chrono::steady_clock::duration m_cPeriod{0};
  std::chrono::steady_clock::time_point m_tNext = std::chrono::steady_clock::now();
};

const char kUsage[] =
    "usage: %s [--frames N] [--fps F]\n"
    "The world of examples/demo.py in C++: foragers walk to food, eat, reproduce\n"
    "and starve; a ball bounces beside them. Escape or Q stops it.\n"
    "  --frames N  stop after N frames (default 0: only a key stops it)\n"
    "  --fps F     at most F frames a second, 0 for no limit (default 60)\n";

// A whole number (or, for a rate, any number) that fills the whole text.
bool ParseNumber(const char* s_text, bool b_fraction, double& d_value) {
  char* p_end = nullptr;
  d_value = b_fraction ? std::strtod(s_text, &p_end) : std::strtol(s_text, &p_end, 10);
  return *s_text != '\0' && *p_end == '\0' && std::isfinite(d_value) && d_value >= 0;
}

}  // namespace

int main(int argc, char** argv) {
  double d_frames = 0, d_fps = 60;
  for (int i = 1; i < argc; ++i) {
    const bool b_frames = std::strcmp(argv[i], "--frames") == 0;
    const bool b_fps = std::strcmp(argv[i], "--fps") == 0;
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::printf(kUsage, argv[0]);
      return 0;
    }
    if (!(b_frames || b_fps) || i + 1 == argc ||
        !ParseNumber(argv[++i], b_fps, b_frames ? d_frames : d_fps)) {
      std::fprintf(stderr, kUsage, argv[0]);
      return 2;
    }
  }
  const long n_frames = static_cast<long>(d_frames);

  CWorld::SetWindowSize(800, 600);
  CWorld::SetGravity(-9.81);
  CWorld::SetTimeStep(0.02);
  CWorld::Init();
  if (!CWorld::GetSceneManager()) return 1;  // Init said why on stderr

  QuitOnKey handler;
  CWorld::SetEventHandler(&handler);
  CWorld::SetFont("#DefaultFont");
  CWorld::SetDrawInfo(true);
  CWorld::AddLight(0, 30, 40, 0.4, 0.4, 0.35, 200);
  irr::scene::ICameraSceneNode* p_camera = CWorld::GetSceneManager()->getActiveCamera();
  p_camera->setPosition(irr::core::vector3df(0, 15, 0));
  p_camera->setTarget(irr::core::vector3df(0, -16, 45));

  // Objects that share a mesh share its vertex colours: one mesh per colour.
  const irr::scene::IGeometryCreator* p_geometry =
      CWorld::GetSceneManager()->getGeometryCreator();
  const irr::core::vector3df unit(2, 2, 2);
  const int n_agent_mesh = AddMesh("demo-agent", p_geometry->createCubeMesh(unit));
  const int n_food_mesh = AddMesh("demo-food", p_geometry->createCubeMesh(unit));
  const int n_floor_mesh =
      AddMesh("demo-floor", p_geometry->createCubeMesh(irr::core::vector3df(300, 1, 200)));
  const int n_ball_mesh =
      AddMesh("demo-ball", p_geometry->createSphereMesh(static_cast<float>(kBallRadius), 24, 24));

  CPhysicsObject* p_floor = new CPhysicsObject();  // no mass: a static shape
  p_floor->SetMesh(n_floor_mesh);
  p_floor->SetColor(0.3, 0.55, 0.3);
  p_floor->SetSize(300, 1, 200);
  p_floor->SetPos(0, kFloorTop - 0.5, 110);
  p_floor->Init();

  Census census;
  // Two rows, the far one between the near one's patches.
  for (double d_x : {-16.0, 0.0, 16.0}) census.food.push_back(new Food(n_food_mesh, d_x, 33.0));
  for (double d_x : {-24.0, -8.0, 8.0, 24.0})
    census.food.push_back(new Food(n_food_mesh, d_x, 51.0));
  Ball* p_ball = new Ball(n_ball_mesh, 0.0, 15.0, 42.0);
  for (int i = 0; i < kStartAgents; ++i) {
    const double d_x = kFieldX[0] + (i + 0.5) * (kFieldX[1] - kFieldX[0]) / kStartAgents;
    new Forager(n_agent_mesh, census, d_x, kFieldZ[0] + 1, -45.0 + 18.0 * i, kStartEnergy);
  }
  Clock* p_clock = new Clock(census, n_frames, d_fps);

  CWorld::Run();

  std::printf("ran %ld frames; engine time %.2f\n", p_clock->Frames(), CWorld::GetTime());
  std::printf("agents: %d at the start, %d born, %d starved, %zu alive at the end\n",
              kStartAgents, census.born, census.died, census.alive.size());
  std::printf("food: %d bites eaten; per agent %.4f energy collected and %.4f reproductions\n",
              census.bites, census.PerAgent(census.bites * kBiteEnergy),
              census.PerAgent(census.born));
  std::printf("ball: bounced %d time%s off the floor\n", p_ball->Bounces(),
              p_ball->Bounces() == 1 ? "" : "s");
  return 0;
}
