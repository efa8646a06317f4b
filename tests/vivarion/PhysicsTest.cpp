// Physical objects and the physics step of the frame loop, on the null
// driver with a small time step (a step of 1.0 lets bodies pass through).

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "CPhysicsAgent.h"
#include "CPhysicsObject.h"
#include "CPhysicsThing.h"
#include "CSimObject.h"
#include "CWorld.h"
#include "VivarionTestSupport.h"
#include "quarvel/QVAgent.h"
#include "quarvel/QVThing.h"
#include "quarvel/QVWorld.h"

namespace {

// Checks physical objects against ODE itself: expected forces, masses, velocities and poses are
// worked out from a test's inputs and compared with what ODE's getters and the objects' cached
// values report. Tests normally start a world with chosen step and gravity, build objects with
// MakeBody or AddBody, then either call the physics functions directly or run frame-loop passes
// through RunPasses. Geometry, size, density and mass have to be set before Init, which turns them
// into a shape and perhaps a body. Run ends with a tear-down that takes the bodies, so ODE state
// is read inside the pass callback, while an object's cached pose and velocity can still be read
// afterwards.
const double kPi = 3.14159265358979323846;
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// Step and gravity belong to CWorld as a whole, so both are given anew at each start instead of
// being left as an earlier test set them. With the default gravity of 0 a body moves only when the
// test gives it a push or a velocity.
void InitPhysicsWorld(double d_step = 0.01, double d_gravity = 0.0) {
  CWorld::SetTimeStep(d_step);
  CWorld::SetGravity(d_gravity);
  vivtest::InitNullWorld(true);
}

// Stops short of Init so that a caller can still change size, mesh or active state. The size is an
// edge length or a diameter, so a sphere of size 2 has radius 1. With density and mass both 0 the
// object becomes a static shape without a body.
template <typename Kind = CPhysicsObject>
Kind* MakeBody(unsigned int n_geometry, double d_size, double d_density, double d_mass = 0.0,
               double d_x = 0, double d_y = 0, double d_z = 0) {
  Kind* p_object = new Kind();
  p_object->SetGeometry(n_geometry);
  p_object->SetSize(d_size, d_size, d_size);
  p_object->SetDensity(d_density);
  p_object->SetMass(d_mass);
  p_object->SetPos(d_x, d_y, d_z);
  return p_object;
}

// Inactive objects need no mesh; active ones get an in-memory quad.
int QuadMesh() {
  // The mesh is added once and its id is reused by later tests in the same process. A negative id
  // is not kept as a result, so the next call would try again.
  static int n_mesh = -1;
  if (n_mesh < 0) n_mesh = vivtest::AddQuadMesh("physics-quad");
  return n_mesh;
}

// The mass stays 0, so the density alone decides between a body and a static shape: 0 gives a
// static one. A failed Init is only recorded as a test failure and the object is still returned,
// so the caller would go on with missing handles.
template <typename Kind = CPhysicsObject>
Kind* AddBody(unsigned int n_geometry, double d_size, double d_density, double d_x = 0,
              double d_y = 0, double d_z = 0) {
  Kind* p_object = MakeBody<Kind>(n_geometry, d_size, d_density, 0.0, d_x, d_y, d_z);
  p_object->SetMesh(QuadMesh());
  EXPECT_TRUE(p_object->Init());
  return p_object;
}

// ODE vectors carry a fourth padding element, which is left out here so that a result compares
// equal to a plain list of three. The copy also keeps the values after ODE changes the memory
// behind the pointer.
std::vector<double> Vec(const dReal* p_values) {
  return {p_values[0], p_values[1], p_values[2]};
}

// The callback gets the pass number, counted from 1, after that pass's physics step and copy-back.
// On return the world is torn down, so GetBody then gives null.
void RunPasses(int n_passes, std::function<void(int)> on_update = nullptr) {
  vivtest::AddStopper(n_passes, std::move(on_update));
  CWorld::Run();
}

}  // namespace

// One table covers which inputs give a body, which give only a static shape, and what mass
// results. A body needs a positive radius or volume as well as a density or a mass.
TEST(PhysicsShapes, SpheresAndBoxesWithTheirMasses) {
  InitPhysicsWorld();
  struct Row {
    const char* what;
    unsigned int n_geometry;
    double sizes[3];
    double d_density, d_mass;
    bool b_body;
    double d_expected_mass;
  };
  const double d_unit_sphere = 4.0 / 3.0 * kPi;  // volume of radius 1
  // A sphere takes its radius from the first size alone, so 7 and 9 have no effect. A box keeps
  // its own lengths for collision but gets the mass of a sphere built on its first size: {2, 3, 4}
  // at density 2 weighs 2 * 4/3 pi, about 8.38, not 2 * 24 = 48.
  const Row rows[] = {
      {"sphere by density", CPhysicsObject::SPHERE_GEOMETRY, {2, 7, 9}, 1, 0, true,
       d_unit_sphere},
      {"box by density, a sphere's mass", CPhysicsObject::BOX_GEOMETRY, {2, 3, 4}, 2, 0, true,
       2 * d_unit_sphere},
      {"by total mass", CPhysicsObject::SPHERE_GEOMETRY, {4, 4, 4}, 0, 5, true, 5},
      {"density wins over mass", CPhysicsObject::BOX_GEOMETRY, {2, 2, 2}, 1, 5, true,
       d_unit_sphere},
      {"neither: static", CPhysicsObject::BOX_GEOMETRY, {1, 2, 3}, 0, 0, false, 0},
      {"default sizes with a density: static", CPhysicsObject::BOX_GEOMETRY, {0, 0, 0}, 1, 0,
       false, 0},
      {"sphere of radius 0 with a mass: static", CPhysicsObject::SPHERE_GEOMETRY, {0, 1, 1}, 0,
       3, false, 0},
      {"flat box with a density: static", CPhysicsObject::BOX_GEOMETRY, {2, 0, 2}, 1, 0, false,
       0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    CPhysicsObject* p_object = new CPhysicsObject();
    p_object->SetMesh(QuadMesh());
    p_object->SetGeometry(row.n_geometry);
    p_object->SetSize(row.sizes[0], row.sizes[1], row.sizes[2]);
    p_object->SetDensity(row.d_density);
    p_object->SetMass(row.d_mass);
    // The pose is stored before Init to show which part reaches the new shape: the position does,
    // the 45 degree turn does not.
    p_object->SetPos(1, 2, 3);
    p_object->SetRotation(0, 45, 0);
    ASSERT_TRUE(p_object->Init());
    dGeomID n_geom = p_object->GetGeom();
    ASSERT_NE(n_geom, nullptr);
    EXPECT_EQ(dGeomGetSpace(n_geom), CWorld::GetSpace());
    if (row.n_geometry == CPhysicsObject::SPHERE_GEOMETRY) {
      EXPECT_EQ(dGeomGetClass(n_geom), dSphereClass);
      EXPECT_EQ(dGeomSphereGetRadius(n_geom), 0.5 * row.sizes[0]);
    } else {
      EXPECT_EQ(dGeomGetClass(n_geom), dBoxClass);
      dVector3 lengths;
      dGeomBoxGetLengths(n_geom, lengths);
      EXPECT_EQ(Vec(lengths), (std::vector<double>{row.sizes[0], row.sizes[1], row.sizes[2]}));
    }
    EXPECT_EQ(Vec(dGeomGetPosition(n_geom)), (std::vector<double>{1, 2, 3}));
    // Unrotated whatever the stored rotation.
    dQuaternion quaternion;
    dGeomGetQuaternion(n_geom, quaternion);
    // A real part of exactly 1 means no rotation; a turn of 45 degrees about Y would give cos(22.5
    // degrees), about 0.924.
    EXPECT_EQ(quaternion[0], 1.0);
    EXPECT_EQ((p_object->GetBody() != nullptr), row.b_body);
    // For a static row both sides are null, so this one check also proves that no body was
    // attached to the shape.
    EXPECT_EQ(dGeomGetBody(n_geom), p_object->GetBody());
    if (row.b_body) {
      dMass mass;
      dBodyGetMass(p_object->GetBody(), &mass);
      EXPECT_NEAR(mass.mass, row.d_expected_mass, 1e-9);
      // A sphere's inertia: 2/5 m r^2 on the diagonal.
      const double d_radius = 0.5 * row.sizes[0];
      // The inertia follows the same substitute sphere for boxes too. For total mass 5 and size 4
      // the radius is 2, which gives 0.4 * 5 * 4 = 8.
      EXPECT_NEAR(mass.I[0], 0.4 * row.d_expected_mass * d_radius * d_radius, 1e-9);
    }
  }
}

// Separates two outcomes that both leave the handles null: an inactive object is a success without
// a shape, while an active object with an unusable shape makes Init fail, although it stays
// registered and has its node.
TEST(PhysicsShapes, InactiveOrUnknownShapesGetNoHandles) {
  InitPhysicsWorld();
  CPhysicsObject* p_inactive = MakeBody(CPhysicsObject::SPHERE_GEOMETRY, 2, 1);
  // Has to come before Init, which creates the shape for an active object and would also need a
  // mesh then.
  p_inactive->SetActive(false);
  EXPECT_TRUE(p_inactive->Init());
  EXPECT_EQ(p_inactive->GetGeom(), nullptr);
  EXPECT_EQ(p_inactive->GetBody(), nullptr);
  EXPECT_EQ(CWorld::GetObject(p_inactive->GetID()), p_inactive);

  CPhysicsObject* p_unknown = MakeBody(7, 2, 1);
  p_unknown->SetMesh(QuadMesh());
  EXPECT_FALSE(p_unknown->Init());
  EXPECT_EQ(p_unknown->GetGeom(), nullptr);
  EXPECT_EQ(p_unknown->GetBody(), nullptr);
  EXPECT_EQ(CWorld::GetObject(p_unknown->GetID()), p_unknown);  // registered, drawn
  EXPECT_NE(p_unknown->GetNode(), nullptr);

  // The physics library aborts on a negative size: refused instead.
  for (unsigned int n_geometry : {CPhysicsObject::SPHERE_GEOMETRY, CPhysicsObject::BOX_GEOMETRY}) {
    CPhysicsObject* p_negative = MakeBody(n_geometry, -1, 1);
    p_negative->SetMesh(QuadMesh());
    EXPECT_FALSE(p_negative->Init());
    EXPECT_EQ(p_negative->GetGeom(), nullptr);
  }
  // Null handles alone would not reveal a shape created and then forgotten; the empty space shows
  // that no attempt left one behind.
  EXPECT_EQ(dSpaceGetNumGeoms(CWorld::GetSpace()), 0);
}

// Without a physics world Init reports failure, yet the object can still be used: forces on it are
// ignored and the frame loop runs its passes.
TEST(PhysicsShapes, NoPhysicsWorldNoShape) {
  vivtest::InitNullWorld(false);
  CPhysicsObject* p_object = MakeBody(CPhysicsObject::SPHERE_GEOMETRY, 2, 1);
  p_object->SetMesh(vivtest::AddQuadMesh("quad"));
  EXPECT_FALSE(p_object->Init());
  EXPECT_EQ(p_object->GetGeom(), nullptr);
  p_object->ApplyForce(1, 0, 0);  // no body: nothing
  vivtest::AddStopper(2);
  CWorld::Run();  // and the loop calls no physics
}

// The four methods share a signature, so member pointers let one loop check them all, each paired
// with the ODE getter that shows its effect. The body is never turned, so relative and absolute
// values must read back the same.
TEST(PhysicsForces, OnlyMagnitudesBelowTheLimitAreApplied) {
  InitPhysicsWorld();
  CPhysicsObject* p_object = AddBody(CPhysicsObject::SPHERE_GEOMETRY, 2, 1);
  dBodyID n_body = p_object->GetBody();
  struct Apply {
    const char* name;
    void (CPhysicsObject::*apply)(double, double, double);
    const dReal* (*read)(dBodyID);
  };
  const Apply applies[] = {{"ApplyForce", &CPhysicsObject::ApplyForce, dBodyGetForce},
                           {"ApplyTorque", &CPhysicsObject::ApplyTorque, dBodyGetTorque},
                           {"ApplyRelativeForce", &CPhysicsObject::ApplyRelativeForce,
                            dBodyGetForce},
                           {"ApplyRelativeTorque", &CPhysicsObject::ApplyRelativeTorque,
                            dBodyGetTorque}};
  struct Row {
    double x, y, z;
    bool b_applied;
  };
  // The limit of 1e10 is exclusive and applies to the length of the vector, not to its components:
  // (6e9, 8e9) has length 1e10 and is refused, while (6e9, 7.9e9) has about 9.92e9 and passes. A
  // NaN or an infinity in one component refuses the whole vector.
  const Row rows[] = {{9e9, 0, 0, true},   {1e10, 0, 0, false}, {0, -1e10, 0, false},
                      {6e9, 8e9, 0, false}, {6e9, 7.9e9, 0, true}, {kNaN, 0, 0, false},
                      {0, 0, kInf, false},  {1, 2, 3, true}};
  for (const Apply& apply : applies) {
    for (const Row& row : rows) {
      // ODE adds up forces until the next step and no step runs here, so without clearing, one
      // row's force would still be there in the next.
      dBodySetForce(n_body, 0, 0, 0);
      dBodySetTorque(n_body, 0, 0, 0);
      (p_object->*apply.apply)(row.x, row.y, row.z);
      const std::vector<double> expected =
          row.b_applied ? std::vector<double>{row.x, row.y, row.z} : std::vector<double>{0, 0, 0};
      EXPECT_EQ(Vec(apply.read(n_body)), expected)
          << apply.name << "(" << row.x << ", " << row.y << ", " << row.z << ")";
    }
  }
}

// Absolute values act in the world frame, relative ones in the body's: a
// body turned a quarter about Y takes a relative +X push along world -Z.
TEST(PhysicsForces, ImpulsesActTimesTheStepAndAreCleared) {
  // With a step of 0.5, two impulses of 1 add up to 2 and become a force of 2 * 0.5 = 1, so a
  // missing sum or a missing factor would both show.
  InitPhysicsWorld(0.5);
  CPhysicsObject* p_object = AddBody(CPhysicsObject::SPHERE_GEOMETRY, 2, 1);
  dBodyID n_body = p_object->GetBody();
  dMatrix3 rotation;
  // The turn is set on the ODE body itself, because relative impulses follow the body's
  // orientation. The cosine of the rounded kPi / 2 is not exactly 0, hence the small tolerance in
  // the comparisons.
  dRFromAxisAndAngle(rotation, 0, 1, 0, kPi / 2);
  dBodySetRotation(n_body, rotation);
  struct Row {
    const char* name;
    void (CPhysicsObject::*add)(double, double, double);
    const dReal* (*read)(dBodyID);
    std::vector<double> expected;  // for (1, 0, 0) added twice, step 0.5
  };
  const Row rows[] = {
      {"absolute linear", &CPhysicsObject::AddAbsolutLinearImpulse, dBodyGetForce, {1, 0, 0}},
      {"absolute angular", &CPhysicsObject::AddAbsolutAngularImpulse, dBodyGetTorque, {1, 0, 0}},
      {"relative linear", &CPhysicsObject::AddRelativeLinearImpulse, dBodyGetForce, {0, 0, -1}},
      {"relative angular", &CPhysicsObject::AddRelativeAngularImpulse, dBodyGetTorque,
       {0, 0, -1}},
  };
  for (const Row& row : rows) {
    dBodySetForce(n_body, 0, 0, 0);
    dBodySetTorque(n_body, 0, 0, 0);
    (p_object->*row.add)(1, 0, 0);
    (p_object->*row.add)(1, 0, 0);
    p_object->ProcessImpulses(0.5);
    const std::vector<double> got = Vec(row.read(n_body));
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(got[i], row.expected[i], 1e-12) << row.name << " " << i;
    // The force already on the body is not cleared between the two calls, so the reading must stay
    // the same; an impulse left in the accumulator would double it.
    p_object->ProcessImpulses(0.5);  // the accumulator is empty now
    const std::vector<double> again = Vec(row.read(n_body));
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(again[i], row.expected[i], 1e-12) << row.name;
  }
}

// Through the frame loop: impulse times step, then the step's velocity
// change of force / mass times step, read back from the body's cache.
TEST(PhysicsForces, TheStepTurnsImpulsesIntoVelocity) {
  const double d_step = 0.01;
  InitPhysicsWorld(d_step);
  CPhysicsThing* p_thing = AddBody<CPhysicsThing>(CPhysicsObject::SPHERE_GEOMETRY, 2, 3);
  const double d_mass = 3 * 4.0 / 3.0 * kPi;
  p_thing->AddAbsolutLinearImpulse(100, 0, -50);
  std::vector<double> body_velocity;
  // The body's velocity is copied during the pass because the body is gone after Run, whereas the
  // thing's cached velocity remains and can be compared with it.
  RunPasses(1, [&](int) { body_velocity = Vec(dBodyGetLinearVel(p_thing->GetBody())); });
  EXPECT_NEAR(p_thing->GetLinearVelocityX(), 100 * d_step * d_step / d_mass, 1e-12);
  EXPECT_NEAR(p_thing->GetLinearVelocityZ(), -50 * d_step * d_step / d_mass, 1e-12);
  EXPECT_EQ(body_velocity,
            (std::vector<double>{p_thing->GetLinearVelocityX(), p_thing->GetLinearVelocityY(),
                                 p_thing->GetLinearVelocityZ()}));
}

TEST(PhysicsForces, DragOpposesTheCachedVelocity) {
  struct Row {
    double d_value, d_drag, d_expected;
  };
  // The force is minus the drag constant times the value times its absolute value, so it grows
  // with the square and always points against the motion: 3 with drag 2 gives -2 * 3 * 3 = -18,
  // and -3 with drag 0.5 gives 4.5.
  const Row rows[] = {{0, 2, 0}, {3, 2, -18}, {-1, 2, 2}, {-3, 0.5, 4.5}, {2, 0, 0}};
  for (const Row& row : rows)
    EXPECT_EQ(CWorld::CalculateDragForce(row.d_value, row.d_drag), row.d_expected)
        << row.d_value << ", " << row.d_drag;

  InitPhysicsWorld(0.5);
  CPhysicsObject* p_object = AddBody(CPhysicsObject::SPHERE_GEOMETRY, 2, 1);
  CPhysicsObject* p_no_drag = AddBody(CPhysicsObject::SPHERE_GEOMETRY, 2, 1, 10, 0, 0);
  p_object->SetLinearDragConstant(2);
  // These setters fill only the cached velocity while the ODE body stands still, so a drag force
  // can come only from the cache.
  p_object->SetLinearVelocityX(3);
  p_object->SetLinearVelocityY(-1);
  p_object->SetAngularDragConstant(1);
  p_object->SetAngularVelocityZ(-4);
  p_no_drag->SetLinearVelocityX(3);  // drag constant 0: no drag
  // Drag is scaled by the step as impulses are and worked out for each axis on its own: -18 * 0.5
  // = -9 on X, 2 * 0.5 = 1 on Y, and 16 * 0.5 = 8 for the torque about Z.
  CWorld::ApplyImpulses(0.5);
  EXPECT_EQ(Vec(dBodyGetForce(p_object->GetBody())), (std::vector<double>{-9, 1, 0}));
  EXPECT_EQ(Vec(dBodyGetTorque(p_object->GetBody())), (std::vector<double>{0, 0, 8}));
  EXPECT_EQ(Vec(dBodyGetForce(p_no_drag->GetBody())), (std::vector<double>{0, 0, 0}));
}

// The world's auto-disable puts a resting body to sleep; a push wakes it.
TEST(PhysicsForces, APushWakesARestingBody) {
  InitPhysicsWorld(0.01, -9.81);
  // Zero density and mass make the floor static, and the size of 0 is only a placeholder replaced
  // before Init. Its top lies at 0.5, so a ball of radius 0.5 at height 1.0 starts in contact and
  // has nothing to fall through.
  CPhysicsObject* p_floor = MakeBody(CPhysicsObject::BOX_GEOMETRY, 0, 0);
  p_floor->SetSize(20, 1, 20);
  p_floor->SetMesh(QuadMesh());
  ASSERT_TRUE(p_floor->Init());
  CPhysicsObject* p_ball = AddBody(CPhysicsObject::SPHERE_GEOMETRY, 1, 1, 0, 1.0, 0);
  bool b_slept = false;
  double d_height_before = 0;
  RunPasses(200, [&](int n_pass) {
    // The zero pushes of pass 100 get a whole step to take effect before pass 101 looks at the
    // body; checking at once would miss a wake-up that happens when impulses are processed.
    if (n_pass == 100) {
      b_slept = !dBodyIsEnabled(p_ball->GetBody());
      d_height_before = p_ball->GetY();
      p_ball->AddAbsolutLinearImpulse(0, 0, 0);  // nothing: stays asleep
      p_ball->ApplyForce(0, 0, 0);
    }
    if (n_pass == 101) {
      EXPECT_FALSE(dBodyIsEnabled(p_ball->GetBody()));
      // The ball weighs about 0.52, so a force of 500 over one step of 0.01 throws it up at about
      // 9.5, enough to leave it well above its resting height after pass 200.
      p_ball->ApplyForce(0, 500, 0);
    }
  });
  EXPECT_TRUE(b_slept);
  EXPECT_GT(p_ball->GetY(), d_height_before + 0.01);
}

// Waking is for sleeping bodies only: the drag pushes an awake body every
// step, and must not keep restarting its idle count.
TEST(PhysicsForces, DragLetsARestingBodyFallAsleep) {
  InitPhysicsWorld(0.01, -9.81);
  CPhysicsObject* p_floor = MakeBody(CPhysicsObject::BOX_GEOMETRY, 0, 0);
  p_floor->SetSize(20, 1, 20);
  p_floor->SetMesh(QuadMesh());
  ASSERT_TRUE(p_floor->Init());
  struct Row {
    double d_linear_drag, d_angular_drag;
  };
  const Row rows[] = {{0, 0}, {1, 0}, {0, 1}, {2, 2}};
  std::vector<CPhysicsObject*> balls;
  // The balls stand at -8, -4, 0 and 4, all on a floor that reaches from -10 to 10 and too far
  // apart to touch, so each falls asleep or stays awake by its own drag alone.
  double d_x = -8;
  for (const Row& row : rows) {
    CPhysicsObject* p_ball = AddBody(CPhysicsObject::SPHERE_GEOMETRY, 1, 1, d_x, 1.0, 0);
    p_ball->SetLinearDragConstant(row.d_linear_drag);
    p_ball->SetAngularDragConstant(row.d_angular_drag);
    balls.push_back(p_ball);
    d_x += 4;
  }
  std::vector<bool> asleep(balls.size(), false);
  RunPasses(200, [&](int n_pass) {
    // Only the last pass counts, and it has to be read here because the bodies do not outlive Run.
    if (n_pass < 200) return;
    for (size_t i = 0; i < balls.size(); ++i) asleep[i] = !dBodyIsEnabled(balls[i]->GetBody());
  });
  for (size_t i = 0; i < balls.size(); ++i)
    EXPECT_TRUE(asleep[i]) << "drag " << rows[i].d_linear_drag << ", " << rows[i].d_angular_drag;
}

// A body falling freely for one pass gains exactly gravity times the step,
// and a step changed from a hook is the next pass's step.
TEST(PhysicsStep, TakesExactlyTheConfiguredStep) {
  InitPhysicsWorld(0.01, -10.0);
  CPhysicsObject* p_object = AddBody(CPhysicsObject::SPHERE_GEOMETRY, 2, 1);
  std::vector<double> velocities;
  RunPasses(2, [&](int n_pass) {
    velocities.push_back(p_object->GetLinearVelocityY());
    // The callback comes after the step of pass 1, so the new value first counts in pass 2: -10 *
    // 0.01 = -0.1, then -0.1 - 10 * 0.03 = -0.4.
    if (n_pass == 1) CWorld::SetTimeStep(0.03);
  });
  ASSERT_EQ(velocities.size(), 2u);
  EXPECT_NEAR(velocities[0], -0.1, 1e-12);
  EXPECT_NEAR(velocities[1], -0.4, 1e-12);
}

// Impulses and the copy-back act on the kind codes 1, 2 and 5 only.
TEST(PhysicsStep, OnlyPhysicalKindCodesTakePart) {
  InitPhysicsWorld(0.5);
  std::vector<CPhysicsObject*> objects;
  for (int n_type = 0; n_type <= 5; ++n_type) {
    // Spheres of diameter 2 stand 10 apart so that no contact can pass motion from one to another.
    CPhysicsObject* p_object = AddBody(CPhysicsObject::SPHERE_GEOMETRY, 2, 1, 10.0 * n_type);
    // The code is changed only after Init, so every object has a real shape and body and the code
    // alone decides what the loop does with it.
    p_object->SetType(n_type);
    p_object->AddAbsolutLinearImpulse(0, 0, 1);
    objects.push_back(p_object);
  }
  // It has a physical code but is no CPhysicsObject, so the loop must not treat it as one on the
  // strength of the code. Nothing is asserted about it; the pass has to get through with it
  // registered.
  CSimObject* p_posing = new CSimObject();  // a plain object claiming a physical code
  p_posing->SetActive(false);
  p_posing->Init();
  p_posing->SetType(CSimObject::TYPE_PHYSICSOBJECT);
  std::vector<double> body_vz;
  RunPasses(1, [&](int) {
    for (CPhysicsObject* p_object : objects)
      body_vz.push_back(dBodyGetLinearVel(p_object->GetBody())[2]);
  });
  for (int n_type = 0; n_type <= 5; ++n_type) {
    const bool b_physical = n_type == 1 || n_type == 2 || n_type == 5;
    CPhysicsObject* p_object = objects[static_cast<size_t>(n_type)];
    // Bodies with other codes are still in the ODE world, but their impulse is never turned into a
    // force, so with no gravity their velocity stays 0.
    EXPECT_EQ(body_vz[static_cast<size_t>(n_type)] > 0, b_physical) << "code " << n_type;
    EXPECT_EQ(p_object->GetLinearVelocityZ() > 0, b_physical) << "code " << n_type;
    EXPECT_EQ(p_object->GetZ() != 0, b_physical) << "code " << n_type;
  }
}

TEST(PhysicsStep, HooksOfAPassArriveInOrder) {
  InitPhysicsWorld();
  std::vector<std::string> log;
  struct Watched : CPhysicsObject {
    std::vector<std::string>* p_log;
    void OnBeforeRender() override { p_log->push_back("before"); }
    void SetPos(double d_x, double d_y, double d_z) override {
      p_log->push_back("SetPos");
      CPhysicsObject::SetPos(d_x, d_y, d_z);
    }
    void SetRotation(double d_x, double d_y, double d_z) override {
      p_log->push_back("SetRotation");
      CPhysicsObject::SetRotation(d_x, d_y, d_z);
    }
    void OnObjectUpdate() override { p_log->push_back("update"); }
  };
  Watched* p_object = new Watched();
  // The pointer has no initial value, so it must be set before any hook can run.
  p_object->p_log = &log;
  p_object->SetMesh(QuadMesh());
  ASSERT_TRUE(p_object->Init());
  CWorld::TestSeam::SetWindowActive(true);
  RunPasses(1);
  // The list is compared whole, so it also shows that Init called none of these hooks and that the
  // pass called each just once.
  EXPECT_EQ(log, (std::vector<std::string>{"before", "SetPos", "SetRotation", "update"}));
}

// Full restitution above the bounce threshold of 1.0, none below it; the
// poses and velocities reach the node and the engine object.
TEST(PhysicsStep, ASphereBouncesOnAStaticBoxOnlyWhenFastEnough) {
  InitPhysicsWorld(0.001, -9.81);
  CPhysicsObject* p_floor = MakeBody(CPhysicsObject::BOX_GEOMETRY, 0, 0, 0, 0, 0, 0);
  p_floor->SetSize(20, 1, 20);
  p_floor->SetMesh(QuadMesh());
  ASSERT_TRUE(p_floor->Init());
  struct Row {
    double d_drop;  // height of the fall to the floor
    bool b_bounce;
  };
  // A fall of 1.0 ends at sqrt(2 * 9.81 * 1.0), about 4.43, above the threshold; a fall of 0.02
  // ends at about 0.63, below it.
  const Row rows[] = {{1.0, true}, {0.02, false}};
  double d_x = -5;
  std::vector<CPhysicsThing*> balls;
  for (const Row& row : rows) {
    // Radius 0.5 on a floor whose top is at 0.5.
    balls.push_back(AddBody<CPhysicsThing>(CPhysicsObject::SPHERE_GEOMETRY, 1, 1, d_x,
                                           1.0 + row.d_drop, 0));
    d_x += 10;
  }
  std::vector<double> impact(2, 0.0), rebound(2, 0.0);
  RunPasses(1500, [&](int) {
    for (size_t i = 0; i < balls.size(); ++i) {
      const double d_vy = balls[i]->GetLinearVelocityY();
      // The impact speed is the fastest fall before the first upward motion, so that later falls
      // cannot change it. The rebound is the highest upward speed of the whole run.
      if (rebound[i] == 0.0 && d_vy < impact[i]) impact[i] = d_vy;
      if (d_vy > rebound[i]) rebound[i] = d_vy;
    }
  });
  for (size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(rows[i].d_drop);
    const double d_expected_impact = std::sqrt(2 * 9.81 * rows[i].d_drop);
    EXPECT_NEAR(-impact[i], d_expected_impact, 0.05 * d_expected_impact + 0.01);
    if (rows[i].b_bounce)
      EXPECT_NEAR(rebound[i], -impact[i], 0.1 * -impact[i]);
    else
      EXPECT_LT(rebound[i], 0.15);
  }
}

TEST(PhysicsStep, PosesAndVelocitiesFlowBackIntoNodeAndEngineObject) {
  InitPhysicsWorld(0.01);
  CPhysicsAgent* p_agent = AddBody<CPhysicsAgent>(CPhysicsObject::BOX_GEOMETRY, 2, 1, 1, 2, 3);
  // Velocities go straight to the ODE body, so the object can know them only through the
  // copy-back. Ten steps of 0.01 move X from 1 to 1.1 and turn the body 0.05 radians, about 2.86
  // degrees.
  dBodySetLinearVel(p_agent->GetBody(), 1, 0, 0);
  dBodySetAngularVel(p_agent->GetBody(), 0, 0.5, 0);
  CPhysicsObject* p_static = AddBody(CPhysicsObject::BOX_GEOMETRY, 2, 0, 20, 0, 0);
  // Set after Init on purpose: the stored 30 degrees must be overwritten by the shape's own
  // orientation, which shows that static shapes are copied back too.
  p_static->SetRotation(0, 30, 0);
  RunPasses(10);
  EXPECT_EQ(p_agent->GetBody(), nullptr);  // the tear-down took it
  EXPECT_NEAR(p_agent->GetX(), 1.1, 1e-9);
  EXPECT_EQ(p_agent->GetY(), 2.0);
  EXPECT_NEAR(p_agent->GetRotationY(), 0.5 * 0.1 * 180 / kPi, 1e-4);
  // The node and the engine object hold floats, so the cached double is narrowed first and then
  // compared exactly.
  EXPECT_EQ(p_agent->GetNode()->getPosition().X, static_cast<float>(p_agent->GetX()));
  EXPECT_EQ(p_agent->GetNode()->getRotation().Y, static_cast<float>(p_agent->GetRotationY()));
  EXPECT_EQ(p_agent->GetQVAgent()->GetX(), static_cast<float>(p_agent->GetX()));
  EXPECT_EQ(p_agent->GetQVAgent()->GetYrot(), static_cast<float>(p_agent->GetRotationY()));
  EXPECT_NEAR(p_agent->GetLinearVelocityX(), 1.0, 1e-12);
  EXPECT_NEAR(p_agent->GetAngularVelocityY(), 0.5, 1e-12);
  // A static shape keeps the identity orientation.
  EXPECT_EQ(p_static->GetRotationY(), 0.0);
  EXPECT_EQ(p_static->GetX(), 20.0);
}

TEST(PhysicsStep, AnObjectMadeInactiveKeepsMovingButIsNotCopiedBack) {
  InitPhysicsWorld(0.01);
  CPhysicsObject* p_object = AddBody(CPhysicsObject::SPHERE_GEOMETRY, 2, 1);
  dBodySetLinearVel(p_object->GetBody(), 1, 0, 0);
  double d_body_x = 0;
  RunPasses(3, [&](int n_pass) {
    // The first pass has already copied its step back when this runs, so the object stays at 0.01
    // while the body goes on to 0.03.
    if (n_pass == 1) p_object->SetActive(false);
    d_body_x = dBodyGetPosition(p_object->GetBody())[0];
  });
  EXPECT_NEAR(p_object->GetX(), 0.01, 1e-12);  // copied in the first pass only
  EXPECT_NEAR(d_body_x, 0.03, 1e-12);
}

TEST(PhysicsStep, SetPosMovesTheNodeUntilTheNextStep) {
  InitPhysicsWorld(0.01);
  CPhysicsThing* p_thing = AddBody<CPhysicsThing>(CPhysicsObject::SPHERE_GEOMETRY, 2, 1);
  RunPasses(2, [&](int n_pass) {
    if (n_pass == 1) {
      // SetPos reaches the object, its node and the engine object but not the ODE body, which
      // stays at 0. The next copy-back therefore puts all three back.
      p_thing->SetPos(5, 5, 5);
      EXPECT_EQ(p_thing->GetNode()->getPosition(), irr::core::vector3df(5, 5, 5));
      EXPECT_EQ(p_thing->GetQVThing()->GetX(), 5.0f);
      EXPECT_EQ(dBodyGetPosition(p_thing->GetBody())[0], 0.0);
    } else {
      EXPECT_EQ(p_thing->GetX(), 0.0);
      EXPECT_EQ(p_thing->GetNode()->getPosition(), irr::core::vector3df(0, 0, 0));
    }
  });
}

// Frictionless contacts: a sphere rolling over a static box keeps its speed.
TEST(PhysicsStep, ContactsAreFrictionless) {
  InitPhysicsWorld(0.001, -9.81);
  CPhysicsObject* p_floor = MakeBody(CPhysicsObject::BOX_GEOMETRY, 0, 0);
  p_floor->SetSize(100, 1, 100);
  p_floor->SetMesh(QuadMesh());
  ASSERT_TRUE(p_floor->Init());
  CPhysicsObject* p_ball = AddBody(CPhysicsObject::SPHERE_GEOMETRY, 1, 1, 0, 1.0, 0);
  dBodySetLinearVel(p_ball->GetBody(), 2, 0, 0);
  RunPasses(500);
  EXPECT_NEAR(p_ball->GetLinearVelocityX(), 2.0, 1e-9);
  EXPECT_NEAR(p_ball->GetAngularVelocityZ(), 0.0, 1e-9);
  EXPECT_GT(p_ball->GetX(), 0.9);
}

TEST(PhysicsStep, TheCollisionCallbackJoinsTouchingBodies) {
  InitPhysicsWorld();
  CPhysicsObject* p_a = AddBody(CPhysicsObject::BOX_GEOMETRY, 2, 1, 0, 0, 0);
  // The boxes are 2 wide with centres at most 0.5 apart on any axis, so they overlap deeply. The
  // static sphere reaches up to -0.5, above the first box's underside at -1.
  CPhysicsObject* p_b = AddBody(CPhysicsObject::BOX_GEOMETRY, 2, 1, 0.5, 0.5, 0.2);
  CPhysicsObject* p_static = AddBody(CPhysicsObject::SPHERE_GEOMETRY, 2, 0, 0, -1.5, 0);
  // Called directly, without a step, so that the contact joints can still be counted. Each contact
  // makes one joint attached to both bodies, at most 10 for a pair.
  CWorld::NearCollisionCallback(nullptr, p_a->GetGeom(), p_b->GetGeom());
  const int n_joints = dBodyGetNumJoints(p_a->GetBody());
  EXPECT_GT(n_joints, 0);
  EXPECT_LE(n_joints, 10);
  EXPECT_EQ(dBodyGetNumJoints(p_b->GetBody()), n_joints);
  EXPECT_EQ(dJointGetType(dBodyGetJoint(p_a->GetBody(), 0)), dJointTypeContact);
  CWorld::NearCollisionCallback(nullptr, p_a->GetGeom(), p_static->GetGeom());
  EXPECT_GT(dBodyGetNumJoints(p_a->GetBody()), n_joints);  // static shapes too
  // The joints leave the body with the group, which shows that the callback creates them in that
  // group and not singly.
  dJointGroupEmpty(CWorld::GetJointGroup());
  EXPECT_EQ(dBodyGetNumJoints(p_a->GetBody()), 0);
}

TEST(PhysicsQuaternion, ConvertsToDegreesAboutXYZ) {
  const double h = std::sqrt(0.5);
  struct Row {
    dReal q[4];
    double x, y, z;
  };
  const Row rows[] = {{{1, 0, 0, 0}, 0, 0, 0},
                      {{h, 0, h, 0}, 0, 90, 0},  // sine rounds past 1: clamped
                      {{h, 0, -h, 0}, 0, -90, 0},
                      {{h, h, 0, 0}, 90, 0, 0},
                      {{h, 0, 0, h}, 0, 0, 90},
                      {{std::cos(kPi / 8), 0, std::sin(kPi / 8), 0}, 0, 45, 0}};
  for (const Row& row : rows) {
    // Starting from NaN makes the comparison fail for an angle that the conversion never writes.
    double x = kNaN, y = kNaN, z = kNaN;
    CWorld::QuaternionToEuler(row.q, x, y, z);
    EXPECT_NEAR(x, row.x, 1e-9) << row.q[0] << " " << row.q[1] << " " << row.q[2];
    // The tolerance is wider for Y because the arcsine is very steep near 1: a rounding error of
    // 1e-16 in the sine already shifts the angle by nearly 1e-6 degrees.
    EXPECT_NEAR(y, row.y, 1e-6) << row.q[0] << " " << row.q[1] << " " << row.q[2];
    EXPECT_NEAR(z, row.z, 1e-9) << row.q[0] << " " << row.q[1] << " " << row.q[2];
  }
}

// The world goes first here, while its objects are still registered. They must drop their handles
// at that moment, because ODE has already freed what those pointed to.
TEST(PhysicsTearDown, ObjectsForgetTheHandlesTheWorldTookWithIt) {
  InitPhysicsWorld();
  CPhysicsObject* p_object = AddBody(CPhysicsObject::SPHERE_GEOMETRY, 2, 1);
  CPhysicsObject* p_static = AddBody(CPhysicsObject::BOX_GEOMETRY, 2, 0, 5);
  CWorld::DestroyWorld();
  EXPECT_EQ(CWorld::GetWorld(), nullptr);
  EXPECT_EQ(CWorld::GetSpace(), nullptr);
  EXPECT_EQ(CWorld::GetJointGroup(), nullptr);
  EXPECT_EQ(p_object->GetGeom(), nullptr);
  EXPECT_EQ(p_object->GetBody(), nullptr);
  EXPECT_EQ(p_static->GetGeom(), nullptr);
  p_object->ApplyForce(1, 0, 0);
  CWorld::RemoveObject(p_object);  // its Destroy touches no freed handle
  CWorld::RemoveObject(p_static);
  CWorld::DestroyWorld();  // a second tear-down has nothing left to close
}

TEST(PhysicsTearDown, RemovingAnObjectDestroysItsShapeAndBody) {
  InitPhysicsWorld();
  CPhysicsAgent* p_agent = AddBody<CPhysicsAgent>(CPhysicsObject::SPHERE_GEOMETRY, 2, 1);
  CPhysicsThing* p_thing = AddBody<CPhysicsThing>(CPhysicsObject::SPHERE_GEOMETRY, 2, 1, 10);
  AddBody(CPhysicsObject::BOX_GEOMETRY, 2, 0, 20);
  EXPECT_EQ(dSpaceGetNumGeoms(CWorld::GetSpace()), 3);
  // The ids are kept for looking the objects up in the engine after they have been removed.
  const int n_agent = p_agent->GetID();
  const int n_thing = p_thing->GetID();
  CWorld::RemoveObject(n_thing);
  EXPECT_EQ(dSpaceGetNumGeoms(CWorld::GetSpace()), 2);
  EXPECT_EQ(quarvel::QVWorld::GetInstance()->GetObject(n_thing), nullptr);
  // The agent is not removed at once; a sweep in the frame loop takes it, together with its shape
  // and body.
  p_agent->Die();
  int n_geoms_after_sweep = -1;
  vivtest::AddStopper(2, [&](int n_pass) {
    // The count is taken in pass 2, after the first pass's sweep and before the tear-down closes
    // the space. The start value of -1 would show that this point was never reached.
    if (n_pass == 2) n_geoms_after_sweep = dSpaceGetNumGeoms(CWorld::GetSpace());
  });
  CWorld::Run();
  EXPECT_EQ(n_geoms_after_sweep, 1);  // the dead agent went in the first pass
  EXPECT_EQ(quarvel::QVWorld::GetInstance()->GetObject(n_agent), nullptr);
}
