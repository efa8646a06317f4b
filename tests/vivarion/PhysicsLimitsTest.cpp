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
#include "quarvel/QVWorld.h"

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

double EngineStep() {
  quarvel::QVWorld* p_world = quarvel::QVWorld::GetInstance();
  const double d_before = p_world->GetTime();
  p_world->UpdateTime();
  return p_world->GetTime() - d_before;
}

// What a call printed on standard error.
template <typename Call>
std::string Stderr(Call call) {
  testing::internal::CaptureStderr();
  call();
  return testing::internal::GetCapturedStderr();
}

int Lines(const std::string& text) {
  int n = 0;
  for (char c : text) n += c == '\n';
  return n;
}

}  // namespace

TEST(RefusedSettings, WorldSettingsOutsideTheirRangesChangeNothing) {
  CWorld::SetWindowSize(320, 240);
  CWorld::SetGravity(-9.81);
  CWorld::SetTimeStep(0.5);
  struct Row {
    const char* what;
    void (*call)();
    const char* line;
  };
  const Row rows[] = {
      {"side 0", [] { CWorld::SetWindowSize(0, 0); },
       "CWorld::SetWindowSize: window side 0 is outside [1, 65535]; nothing changes.\n"},
      {"negative height", [] { CWorld::SetWindowSize(640, -1); },
       "CWorld::SetWindowSize: window side -1 is outside [1, 65535]; nothing changes.\n"},
      {"side past 16 bits", [] { CWorld::SetWindowSize(65536, 480); },
       "CWorld::SetWindowSize: window side 65536 is outside [1, 65535]; nothing changes.\n"},
      {"gravity", [] { CWorld::SetGravity(-1e150); },
       "CWorld::SetGravity: gravity -1e+150 is outside [-1e+09, 1e+09]; nothing changes.\n"},
      {"gravity NaN", [] { CWorld::SetGravity(kNaN); },
       "CWorld::SetGravity: gravity nan is outside [-1e+09, 1e+09]; nothing changes.\n"},
      {"step 0", [] { CWorld::SetTimeStep(0); },
       "CWorld::SetTimeStep: time step 0 is outside [1e-09, 1e+06]; nothing changes.\n"},
      {"negative step", [] { CWorld::SetTimeStep(-0.01); },
       "CWorld::SetTimeStep: time step -0.01 is outside [1e-09, 1e+06]; nothing changes.\n"},
      {"infinite step", [] { CWorld::SetTimeStep(kInf); },
       "CWorld::SetTimeStep: time step inf is outside [1e-09, 1e+06]; nothing changes.\n"},
  };
  for (const Row& row : rows) EXPECT_EQ(Stderr(row.call), row.line) << row.what;

  vivtest::InitNullWorld(true);
  EXPECT_EQ(CWorld::GetDriver()->getScreenSize(), irr::core::dimension2d<irr::u32>(320, 240));
  dVector3 gravity;
  dWorldGetGravity(CWorld::GetWorld(), gravity);
  EXPECT_EQ(gravity[1], -9.81);
  EXPECT_EQ(EngineStep(), 0.5);

  // Mid-run the step is refused the same way, for the engine clock too.
  for (double d_step : {0.0, kNaN, -kInf, 1e7})
    EXPECT_EQ(Lines(Stderr([d_step] { CWorld::SetTimeStep(d_step); })), 1) << d_step;
  EXPECT_EQ(EngineStep(), 0.5);
  CWorld::SetTimeStep(1e-9);
  EXPECT_NEAR(EngineStep(), 1e-9, 1e-15);
}

TEST(RefusedSettings, PhysicalObjectSettingsOutsideTheirRangesChangeNothing) {
  vivtest::InitNullWorld(true);
  CPhysicsObject* p_object = new CPhysicsObject();
  p_object->SetGeometry(CPhysicsObject::SPHERE_GEOMETRY);
  p_object->SetSize(2, 3, 4);
  p_object->SetMass(5);
  p_object->SetDensity(0.5);
  struct Row {
    const char* what;
    double d_x, d_y, d_z, d_mass, d_density;
    int n_lines;
  };
  const Row rows[] = {
      {"tiny size", 1e-100, 1, 1, 1, 1, 1},
      {"huge size", 1, 1, 1e300, 1, 1, 1},
      {"infinite size", 1, kInf, 1, 1, 1, 1},
      {"huge mass", 1, 1, 1, 1e200, 1, 1},
      {"tiny mass", 1, 1, 1, 1e-300, 1, 1},
      {"huge density", 1, 1, 1, 1, 1e300, 1},
      {"all three", 1e-100, 1, 1, 1e200, 1e300, 3},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // A refused call changes nothing, so each row's accepted values leave
    // the object as the next assertions expect only when all are refused.
    CPhysicsObject probe;
    probe.SetSize(2, 3, 4);
    probe.SetMass(5);
    probe.SetDensity(0.5);
    const std::string printed = Stderr([&] {
      if (!(row.d_x == 1 && row.d_y == 1 && row.d_z == 1)) probe.SetSize(row.d_x, row.d_y, row.d_z);
      if (row.d_mass != 1) probe.SetMass(row.d_mass);
      if (row.d_density != 1) probe.SetDensity(row.d_density);
    });
    EXPECT_EQ(Lines(printed), row.n_lines) << printed;
    EXPECT_EQ(probe.GetSizeX(), 2);
    EXPECT_EQ(probe.GetSizeY(), 3);
    EXPECT_EQ(probe.GetSizeZ(), 4);
    EXPECT_EQ(probe.GetMass(), 5);
    EXPECT_EQ(probe.GetDensity(), 0.5);
  }
  EXPECT_EQ(Stderr([p_object] { p_object->SetSize(1e-100, 1, 1); }),
            "CPhysicsObject::SetSize: size 1e-100 is above 0 and outside [1e-09, 1e+09]; nothing "
            "changes.\n");

  // 0 or less (and NaN) still mean none: taken without a word.
  CPhysicsObject none;
  EXPECT_EQ(Stderr([&none] {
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
  EXPECT_EQ(Lines(Stderr([&] { b_init = p_object->Init(); })), 1);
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
