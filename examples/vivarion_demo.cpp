// A small world: wandering agents with energy labels, a few things and a
// bouncing ball. Runs until Escape or Q is pressed, or for --frames N
// passes (for unattended runs, e.g. under Xvfb).
//
//   vivarion_demo [--frames N]

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "CAgent.h"
#include "CEventHandler.h"
#include "CPhysicsObject.h"
#include "CPhysicsThing.h"
#include "CThing.h"
#include "CWorld.h"
#include "quarvel/QVAgent.h"
#include "quarvel/QVThing.h"
#include "quarvel/qvrandom.h"

namespace {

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

// Walks a circle and spends energy on the way; refuels when it runs out.
class Wanderer : public CAgent {
 public:
  Wanderer(double d_radius, double d_phase) : m_dRadius(d_radius), m_dPhase(d_phase) {}
  void OnObjectUpdate() override {
    m_dPhase += 0.01;
    const double d_x = m_dRadius * std::cos(m_dPhase);
    const double d_z = 60 + m_dRadius * std::sin(m_dPhase);
    SetPos(d_x, 0, d_z);
    SetRotation(0, -m_dPhase * 57.29577951308232, 0);
    quarvel::QVAgent* p_agent = GetQVAgent();
    if (!p_agent) return;
    double d_energy = p_agent->GetFeatureNumber("energy") - 0.05;
    if (d_energy < 0) d_energy = 10 + quarvel::RandomProbability() * 10;
    p_agent->SetFeatureNumber("energy", d_energy);
  }

 private:
  double m_dRadius;
  double m_dPhase;
};

class FrameLimit : public CSimObject {
 public:
  explicit FrameLimit(long n_frames) : m_nLeft(n_frames) { SetActive(false); }
  void OnObjectUpdate() override {
    if (m_nLeft > 0 && --m_nLeft == 0) CWorld::Stop();
  }

 private:
  long m_nLeft;
};

}  // namespace

int main(int argc, char** argv) {
  long n_frames = 0;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--frames") == 0 && i + 1 < argc) {
      n_frames = std::strtol(argv[++i], nullptr, 10);
    } else {
      std::fprintf(stderr, "usage: %s [--frames N]\n", argv[0]);
      return 2;
    }
  }

  CWorld::SetWindowSize(800, 600);
  CWorld::SetGravity(-9.81);
  CWorld::SetTimeStep(0.02);
  CWorld::Init();
  if (!CWorld::GetSceneManager()) return 1;  // Init said why on stderr

  QuitOnKey handler;
  CWorld::SetEventHandler(&handler);
  CWorld::SetFont("#DefaultFont");
  CWorld::SetDrawInfo(true);
  CWorld::AddLight(0, 40, 20, 1.0, 1.0, 0.9, 200);

  const irr::scene::IGeometryCreator* p_geometry =
      CWorld::GetSceneManager()->getGeometryCreator();
  const int n_cube = AddMesh("demo-cube", p_geometry->createCubeMesh());
  const int n_sphere = AddMesh("demo-sphere", p_geometry->createSphereMesh(5.0f, 24, 24));
  const int n_floor =
      AddMesh("demo-floor", p_geometry->createCubeMesh(irr::core::vector3df(200, 1, 200)));

  CPhysicsObject* p_floor = new CPhysicsObject();
  p_floor->SetMesh(n_floor);
  p_floor->SetColor(0.3, 0.5, 0.3);
  p_floor->SetSize(200, 1, 200);
  p_floor->SetPos(0, -20, 60);
  p_floor->Init();

  CPhysicsThing* p_ball = new CPhysicsThing();
  p_ball->SetMesh(n_sphere);
  p_ball->SetColor(0.9, 0.8, 0.1);
  p_ball->SetGeometry(CPhysicsObject::SPHERE_GEOMETRY);
  p_ball->SetSize(10, 10, 10);
  p_ball->SetDensity(1.0);
  p_ball->SetPos(0, 20, 60);
  p_ball->Init();

  for (int i = 0; i < 4; ++i) {
    Wanderer* p_agent = new Wanderer(15 + 5 * i, i * 1.5);
    p_agent->SetMesh(n_cube);
    p_agent->SetScale(1.5, 1.5, 1.5);
    p_agent->SetColor(0.2 + 0.2 * i, 0.3, 1.0 - 0.2 * i);
    p_agent->SetName("wanderer " + std::to_string(i));
    p_agent->Init();
    p_agent->GetQVAgent()->CreateFeatureNumber("energy", 10.0 + i);
    p_agent->AddFeatureLabel("energy");
  }
  for (int i = 0; i < 3; ++i) {
    CThing* p_thing = new CThing();
    p_thing->SetMesh(n_cube);
    p_thing->SetScale(1, 1, 1);
    p_thing->SetColor(1.0, 0.4, 0.2);
    p_thing->SetPos(-20 + 20 * i, -10, 60);
    p_thing->Init();
    p_thing->GetQVThing()->CreateFeatureBoolean("food", true);
    p_thing->AddFeatureLabel("food");
  }
  if (n_frames > 0) (new FrameLimit(n_frames))->Init();

  CWorld::Run();
  return 0;
}
