// The frame loop's physics step (impulses and drag, collision, quick step,
// contact reset, copy-back into the objects) against a bare ODE loop doing
// the same collide and quick step over the same bodies. The ratio of the two
// is the world runner's overhead; the bare loop run on the world runner's own
// bodies splits it into the world runner's work and ODE's own difference.
// Null driver: no display needed.
//
// Two scenes per body count: spheres resting on a floor (soon disabled by
// the physics world's auto-disable, so collision dominates) and spheres
// drifting apart at 1 unit/s (always awake, no contacts).

#include <benchmark/benchmark.h>
#include <ode/ode.h>

#include <cmath>
#include <vector>

#include "CPhysicsObject.h"
#include "CWorld.h"

namespace {

const double kStep = 0.01;
const double kGravity = -9.81;
const double kRadius = 0.5;
const double kSpacing = 1.5;

// One world runner per process: started on first use, filled per run.
int WorldRunnerMesh() {
  static int n_mesh = -1;
  if (n_mesh >= 0) return n_mesh;
  CWorld::TestSeam::SetDriverType(irr::video::EDT_NULL);
  CWorld::SetGravity(kGravity);
  CWorld::SetTimeStep(kStep);
  CWorld::Init();
  irr::scene::IMesh* p_cube = CWorld::GetSceneManager()->getGeometryCreator()->createCubeMesh();
  irr::scene::SAnimatedMesh* p_animated = new irr::scene::SAnimatedMesh(p_cube);
  p_cube->drop();
  CWorld::GetSceneManager()->getMeshCache()->addMesh("bench-cube", p_animated);
  p_animated->drop();
  n_mesh = CWorld::AddMesh("bench-cube");

  CPhysicsObject* p_floor = new CPhysicsObject();
  p_floor->SetMesh(n_mesh);
  p_floor->SetSize(1000, 1, 1000);
  p_floor->SetPos(0, 0, 0);
  p_floor->Init();
  return n_mesh;
}

// Spheres on a square grid, resting on the floor (top at 0.5).
void GridPosition(int i, int n_count, double& d_x, double& d_z) {
  int n_side = 1;
  while (n_side * n_side < n_count) ++n_side;
  d_x = (i % n_side) * kSpacing;
  d_z = (i / n_side) * kSpacing;
}

// A unit velocity, its direction fixed by the index.
void Drift(dBodyID n_body, int i) {
  const double d_angle = i * 2.399963;  // the golden angle spreads them evenly
  dBodySetLinearVel(n_body, std::cos(d_angle), 0.2, std::sin(d_angle));
}

struct BareWorld {
  dWorldID n_world;
  dJointGroupID n_group;
};

void BareCallback(void* p_data, dGeomID n_o1, dGeomID n_o2) {
  BareWorld* p_bare = static_cast<BareWorld*>(p_data);
  dBodyID n_b1 = dGeomGetBody(n_o1);
  dBodyID n_b2 = dGeomGetBody(n_o2);
  if (n_b1 && n_b2 && dAreConnectedExcluding(n_b1, n_b2, dJointTypeContact)) return;
  dContact contacts[CWorld::MAX_CONTACTS];
  CWorld::PrepareContacts(contacts);
  const int n_contacts =
      dCollide(n_o1, n_o2, CWorld::MAX_CONTACTS, &contacts[0].geom, sizeof(dContact));
  for (int i = 0; i < n_contacts; ++i)
    dJointAttach(dJointCreateContact(p_bare->n_world, p_bare->n_group, &contacts[i]), n_b1, n_b2);
}

// The world runner's scene: spheres as CPhysicsObjects, resting or drifting.
std::vector<CPhysicsObject*> AddWorldRunnerSpheres(const benchmark::State& state) {
  const int n_mesh = WorldRunnerMesh();
  const int n_count = static_cast<int>(state.range(0));
  std::vector<CPhysicsObject*> objects;
  for (int i = 0; i < n_count; ++i) {
    CPhysicsObject* p_object = new CPhysicsObject();
    double d_x = 0, d_z = 0;
    GridPosition(i, n_count, d_x, d_z);
    p_object->SetMesh(n_mesh);
    p_object->SetGeometry(CPhysicsObject::SPHERE_GEOMETRY);
    p_object->SetSize(2 * kRadius, 2 * kRadius, 2 * kRadius);
    p_object->SetDensity(1.0);
    p_object->SetPos(d_x, 0.5 + kRadius, d_z);
    p_object->Init();
    if (state.range(1)) Drift(p_object->GetBody(), i);
    objects.push_back(p_object);
  }
  return objects;
}

void BM_WorldRunnerPhysicsStep(benchmark::State& state) {
  const std::vector<CPhysicsObject*> objects = AddWorldRunnerSpheres(state);
  for (auto _ : state) CWorld::TestSeam::PhysicsStep();
  state.SetItemsProcessed(state.iterations() * state.range(0));
  for (CPhysicsObject* p_object : objects) CWorld::RemoveObject(p_object);
}

// The anchor's loop run on the world runner's own shapes and bodies: what ODE
// alone takes for them where they lie in memory. The world runner's step
// against this is its own work; this against the anchor is ODE's.
void BM_BareLoopOnWorldRunnerBodies(benchmark::State& state) {
  const std::vector<CPhysicsObject*> objects = AddWorldRunnerSpheres(state);
  BareWorld bare{CWorld::GetWorld(), CWorld::GetJointGroup()};
  for (auto _ : state) {
    dSpaceCollide(CWorld::GetSpace(), &bare, &BareCallback);
    dWorldQuickStep(bare.n_world, kStep);
    dJointGroupEmpty(bare.n_group);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  for (CPhysicsObject* p_object : objects) CWorld::RemoveObject(p_object);
}

void BM_BareOdeStep(benchmark::State& state) {
  WorldRunnerMesh();  // ODE initialised once, by the world runner
  const int n_count = static_cast<int>(state.range(0));
  BareWorld bare;
  bare.n_world = dWorldCreate();
  dSpaceID n_space = dSimpleSpaceCreate(nullptr);
  bare.n_group = dJointGroupCreate(0);
  dWorldSetGravity(bare.n_world, 0, kGravity, 0);
  dWorldSetCFM(bare.n_world, 0);
  dWorldSetAutoDisableFlag(bare.n_world, 1);
  dWorldSetContactMaxCorrectingVel(bare.n_world, 0.1);
  dWorldSetContactSurfaceLayer(bare.n_world, 0.001);
  dGeomID n_floor = dCreateBox(n_space, 1000, 1, 1000);
  dGeomSetPosition(n_floor, 0, 0, 0);
  for (int i = 0; i < n_count; ++i) {
    double d_x = 0, d_z = 0;
    GridPosition(i, n_count, d_x, d_z);
    dGeomID n_geom = dCreateSphere(n_space, kRadius);
    dBodyID n_body = dBodyCreate(bare.n_world);
    dBodySetPosition(n_body, d_x, 0.5 + kRadius, d_z);
    dMass mass;
    dMassSetSphere(&mass, 1.0, kRadius);
    dGeomSetBody(n_geom, n_body);
    dBodySetMass(n_body, &mass);
    if (state.range(1)) Drift(n_body, i);
  }
  for (auto _ : state) {
    dSpaceCollide(n_space, &bare, &BareCallback);
    dWorldQuickStep(bare.n_world, kStep);
    dJointGroupEmpty(bare.n_group);
  }
  state.SetItemsProcessed(state.iterations() * n_count);
  dJointGroupDestroy(bare.n_group);
  dSpaceDestroy(n_space);
  dWorldDestroy(bare.n_world);
}

}  // namespace

// Arguments: body count, scene (0 resting, 1 drifting).
BENCHMARK(BM_WorldRunnerPhysicsStep)
    ->ArgsProduct({{10, 100, 1000}, {0, 1}})
    ->ArgNames({"bodies", "drifting"})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareLoopOnWorldRunnerBodies)
    ->ArgsProduct({{10, 100, 1000}, {0, 1}})
    ->ArgNames({"bodies", "drifting"})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareOdeStep)
    ->ArgsProduct({{10, 100, 1000}, {0, 1}})
    ->ArgNames({"bodies", "drifting"})
    ->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
