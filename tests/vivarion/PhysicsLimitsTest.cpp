// Settings the physics world would abort the process on are refused before
// they reach it, and every combination inside the ranges steps safely.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "CPhysicsObject.h"
#include "CWorld.h"
#include "VivarionTestSupport.h"

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

}  // namespace

TEST(RefusedSettings, PhysicalObjectSettingsOutsideTheirRangesChangeNothing) {
  vivtest::InitNullWorld(true);
  CPhysicsObject* p_object = new CPhysicsObject();
  p_object->SetGeometry(CPhysicsObject::SPHERE_GEOMETRY);
  p_object->SetSize(2, 3, 4);
  p_object->SetMass(5);
  p_object->SetDensity(0.5);
  struct Row {
    const char* what;
    void (*call)(CPhysicsObject*);
    const char* line;
  };
  const Row rows[] = {
      {"tiny size", [](CPhysicsObject* p) { p->SetSize(1e-100, 1, 1); },
       "CPhysicsObject::SetSize: size 1e-100 is above 0 and outside [1e-09, 1e+09]; nothing "
       "changes.\n"},
      {"huge last size", [](CPhysicsObject* p) { p->SetSize(1, 1, 1e300); },
       "CPhysicsObject::SetSize: size 1e+300 is above 0 and outside [1e-09, 1e+09]; nothing "
       "changes.\n"},
      {"infinite size", [](CPhysicsObject* p) { p->SetSize(1, kInf, 1); },
       "CPhysicsObject::SetSize: size inf is above 0 and outside [1e-09, 1e+09]; nothing "
       "changes.\n"},
      {"huge mass", [](CPhysicsObject* p) { p->SetMass(1e200); },
       "CPhysicsObject::SetMass: mass 1e+200 is above 0 and outside [1e-12, 1e+24]; nothing "
       "changes.\n"},
      {"tiny mass", [](CPhysicsObject* p) { p->SetMass(1e-300); },
       "CPhysicsObject::SetMass: mass 1e-300 is above 0 and outside [1e-12, 1e+24]; nothing "
       "changes.\n"},
      {"huge density", [](CPhysicsObject* p) { p->SetDensity(1e300); },
       "CPhysicsObject::SetDensity: density 1e+300 is above 0 and outside [1e-12, 1e+12]; "
       "nothing changes.\n"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(vivtest::Stderr([&] { row.call(p_object); }), row.line) << row.what;
    EXPECT_EQ(p_object->GetSizeX(), 2) << row.what;
    EXPECT_EQ(p_object->GetSizeY(), 3) << row.what;
    EXPECT_EQ(p_object->GetSizeZ(), 4) << row.what;
    EXPECT_EQ(p_object->GetMass(), 5) << row.what;
    EXPECT_EQ(p_object->GetDensity(), 0.5) << row.what;
  }

  // 0 or less (and NaN) still mean none: taken without a word.
  CPhysicsObject none;
  EXPECT_EQ(vivtest::Stderr([&none] {
              none.SetSize(0, -1, kNaN);
              none.SetMass(-5);
              none.SetDensity(0);
            }),
            "");
  EXPECT_EQ(none.GetSizeY(), -1);
  EXPECT_EQ(none.GetMass(), -5);

  // The refused settings never reached the body.
  p_object->SetMesh(vivtest::AddQuadMesh("limits-quad"));
  ASSERT_TRUE(p_object->Init());
  dMass mass;
  dBodyGetMass(p_object->GetBody(), &mass);
  EXPECT_NEAR(mass.mass, 0.5 * 4.0 / 3.0 * M_PI, 1e-12);  // density 0.5, radius 1
  CWorld::SetTimeStep(0.01);
  for (int i = 0; i < 5; ++i) CWorld::TestSeam::PhysicsStep();
}

TEST(RefusedSettings, PositionThatIsNotANumberGetsNoShape) {
  vivtest::InitNullWorld(true);
  CPhysicsObject* p_object = new CPhysicsObject();
  p_object->SetSize(1, 1, 1);
  p_object->SetDensity(1);
  p_object->SetPos(0, kNaN, 0);
  p_object->SetMesh(vivtest::AddQuadMesh("limits-quad"));
  bool b_init = true;
  EXPECT_EQ(vivtest::Lines(vivtest::Stderr([&] { b_init = p_object->Init(); })), 1);
  EXPECT_FALSE(b_init);
  EXPECT_EQ(p_object->GetGeom(), nullptr);
  EXPECT_EQ(p_object->GetBody(), nullptr);
  EXPECT_EQ(dSpaceGetNumGeoms(CWorld::GetSpace()), 0);
  CWorld::TestSeam::PhysicsStep();
}

namespace {

bool IsFinite(const dReal* p_values, int n) {
  for (int i = 0; i < n; ++i)
    if (!std::isfinite(p_values[i])) return false;
  return true;
}

// One start-up with the given gravity; then, with the time step at both ends
// of its range, pairs of bodies of each shape at every corner of the size,
// mass and density ranges, on a floor and pushed each step by the largest
// force and torque that are applied. Exits 0 when every pose stayed finite;
// the physics world aborts the process otherwise.
void StepCorners(double d_gravity) {
  CWorld::SetGravity(d_gravity);
  vivtest::InitNullWorld(true);
  const int n_mesh = vivtest::AddQuadMesh("corner-quad");
  CPhysicsObject* p_floor = new CPhysicsObject();
  p_floor->SetSize(20, 1, 20);
  p_floor->SetMesh(n_mesh);
  p_floor->Init();
  const quarvel::QVRange& sizes = CPhysicsObject::SIZE_RANGE;
  const quarvel::QVRange& masses = CPhysicsObject::MASS_RANGE;
  const quarvel::QVRange& densities = CPhysicsObject::DENSITY_RANGE;
  struct Weight {
    bool b_by_mass;
    double d_value;
  };
  const Weight weights[] = {{false, densities.Low()}, {false, densities.High()},
                            {true, masses.Low()},     {true, masses.High()}};
  const double d_push = 9.99e9;  // just below the force limit
  bool b_finite = true;
  for (double d_step : {CWorld::TIME_STEP_RANGE.Low(), CWorld::TIME_STEP_RANGE.High()}) {
    CWorld::SetTimeStep(d_step);
    for (unsigned int n_geometry : {CPhysicsObject::SPHERE_GEOMETRY, CPhysicsObject::BOX_GEOMETRY})
      for (double d_size : {sizes.Low(), sizes.High()})
        for (const Weight& weight : weights)
          for (double d_force : {0.0, d_push, -d_push}) {
            CPhysicsObject* bodies[2];
            for (int i = 0; i < 2; ++i) {
              CPhysicsObject* p_body = bodies[i] = new CPhysicsObject();
              p_body->SetGeometry(n_geometry);
              p_body->SetSize(d_size, d_size, d_size);
              if (weight.b_by_mass)
                p_body->SetMass(weight.d_value);
              else
                p_body->SetDensity(weight.d_value);
              // Touching the floor and each other.
              p_body->SetPos(i * 0.7 * d_size, 0.5 + 0.45 * d_size + i * d_size, 0);
              p_body->SetMesh(n_mesh);
              if (!p_body->Init() || !p_body->GetBody()) std::exit(2);
            }
            for (int n = 0; n < 50; ++n) {
              for (CPhysicsObject* p_body : bodies) {
                p_body->ApplyForce(d_force, 0, 0);
                p_body->ApplyTorque(0, d_force, 0.5 * d_force);
                p_body->ApplyRelativeForce(0, 0, d_force);
              }
              CWorld::TestSeam::PhysicsStep();
            }
            for (CPhysicsObject* p_body : bodies) {
              dQuaternion rotation;
              dGeomGetQuaternion(p_body->GetGeom(), rotation);
              b_finite = b_finite && IsFinite(dGeomGetPosition(p_body->GetGeom()), 3) &&
                         IsFinite(rotation, 4);
              CWorld::RemoveObject(p_body);
            }
          }
  }
  std::exit(b_finite ? 0 : 1);
}

}  // namespace

// The ranges were found by stepping such scenes: each setting alone aborts
// only some decades further out, and the corners of a box about a hundred
// times wider abort. This keeps a widened range from letting aborts back in.
TEST(PhysicsLimits, EveryCornerOfTheRangesStepsWithoutAbort) {
  testing::FLAGS_gtest_death_test_style = "threadsafe";
  for (double d_gravity :
       {CWorld::GRAVITY_RANGE.Low(), 0.0, CWorld::GRAVITY_RANGE.High()})
    EXPECT_EXIT(StepCorners(d_gravity), testing::ExitedWithCode(0), "") << d_gravity;
}
