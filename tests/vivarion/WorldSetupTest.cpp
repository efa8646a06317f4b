// Settings, start-up and resources of the world runner, on the null driver.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "CSimObject.h"
#include "CWorld.h"
#include "VivarionTestSupport.h"
#include "quarvel/QVWorld.h"
#include "quarvel/qvrandom.h"

namespace {

// At namespace scope so that the lambdas in the refusal table can use them without a capture: only
// a captureless lambda converts to the plain function pointer its rows hold.
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// A tiny binary PPM image, which the 3D engine loads without extra libraries.
std::string WriteImage(const std::string& str_name) {
  // The "vivarion_" prefix and the ".ppm" ending are matched again by the sky-box test, which
  // tells the faces apart by texture name. Change them in both places.
  const std::string str_path = ::testing::TempDir() + "vivarion_" + str_name + ".ppm";
  std::ofstream out(str_path, std::ios::binary);
  // The header announces 2x2 pixels with a maximum of 255, so the loop must write exactly four RGB
  // triples, 12 bytes in all.
  out << "P6\n2 2\n255\n";
  for (int i = 0; i < 4; ++i) out.put(char(200)).put(char(100)).put(char(50));
  return str_path;
}

// Measures the step by taking one: each call moves the engine clock on, so callers may compare
// only the returned difference, not the absolute time. It goes through the singleton and therefore
// also works before CWorld::Init.
double EngineStep() {
  quarvel::QVWorld* p_world = quarvel::QVWorld::GetInstance();
  const double d_before = p_world->GetTime();
  p_world->UpdateTime();
  return p_world->GetTime() - d_before;
}

// After Init: the window, the gravity and the engine step that Init read.
void ExpectReadByInit(irr::u32 n_width, irr::u32 n_height, double d_gravity, double d_step) {
  // Needs an Init with physics on, because the gravity is read back from the ODE world. The
  // comparisons are exact: -9.81 has to arrive unrounded as a double, and a step such as 0.5 is
  // exact in binary, so the clock difference is too.
  EXPECT_EQ(CWorld::GetDriver()->getScreenSize(),
            irr::core::dimension2d<irr::u32>(n_width, n_height));
  dVector3 gravity;
  dWorldGetGravity(CWorld::GetWorld(), gravity);
  EXPECT_EQ(gravity[1], d_gravity);
  EXPECT_EQ(EngineStep(), d_step);
}

}  // namespace

// Holds only in a process where Init has not run yet. CWorld's state is static and a second Init
// does nothing, so an earlier test in the same process would spoil these expectations.
TEST(WorldSettings, DefaultsBeforeInit) {
  EXPECT_TRUE(CWorld::GetDrawGraphics());
  EXPECT_FALSE(CWorld::GetDrawInfo());
  EXPECT_TRUE(CWorld::GetDrawFeatureLabels());
  EXPECT_TRUE(CWorld::GetLighting());
  EXPECT_EQ(CWorld::GetElapsedTime(), 0.0);
  EXPECT_EQ(CWorld::GetQVWorld(), nullptr);
  EXPECT_EQ(CWorld::GetSceneManager(), nullptr);
  EXPECT_EQ(CWorld::GetDriver(), nullptr);
  EXPECT_EQ(CWorld::GetFont(), nullptr);
  EXPECT_EQ(CWorld::GetWorld(), nullptr);
  // With no object registered, index 0 is already out of range and has to give null.
  EXPECT_EQ(CWorld::GetObject(0), nullptr);
}

// Defaults that only show once Init has read them: 800 x 600, physics on
// with its world parameters, gravity 0, a time step of 1.0, no sky box.
TEST(WorldSettings, DefaultsTakeEffectAtInit) {
  // Sets the driver by hand instead of calling InitNullWorld: that helper also calls
  // SetUsePhysics, which would overwrite the very default checked here.
  CWorld::TestSeam::SetDriverType(irr::video::EDT_NULL);
  CWorld::Init();
  ASSERT_NE(CWorld::GetDriver(), nullptr);
  EXPECT_EQ(CWorld::GetDriver()->getScreenSize(), irr::core::dimension2d<irr::u32>(800, 600));
  // Fatal on failure, since the dWorld calls below would use the null handle.
  ASSERT_NE(CWorld::GetWorld(), nullptr);
  EXPECT_NE(CWorld::GetSpace(), nullptr);
  EXPECT_NE(CWorld::GetJointGroup(), nullptr);
  dVector3 gravity;
  dWorldGetGravity(CWorld::GetWorld(), gravity);
  EXPECT_EQ(gravity[0], 0.0);
  EXPECT_EQ(gravity[1], 0.0);
  EXPECT_EQ(gravity[2], 0.0);
  EXPECT_NE(dWorldGetAutoDisableFlag(CWorld::GetWorld()), 0);
  EXPECT_DOUBLE_EQ(dWorldGetContactMaxCorrectingVel(CWorld::GetWorld()), 0.1);
  EXPECT_DOUBLE_EQ(dWorldGetContactSurfaceLayer(CWorld::GetWorld()), 0.001);
  EXPECT_EQ(dWorldGetCFM(CWorld::GetWorld()), 0.0);

  // The world runner hands out the engine's singleton, the same object whose clock EngineStep
  // advances.
  EXPECT_EQ(CWorld::GetQVWorld(), quarvel::QVWorld::GetInstance());
  EXPECT_FALSE(CWorld::GetQVWorld()->GetRealTime());
  EXPECT_EQ(EngineStep(), 1.0);

  EXPECT_EQ(vivtest::CountNodes(irr::scene::ESNT_SKY_BOX), 0u);
  irr::scene::ICameraSceneNode* p_camera = CWorld::GetSceneManager()->getActiveCamera();
  ASSERT_NE(p_camera, nullptr);
  EXPECT_EQ(CWorld::TestSeam::GetCaption(), L"Quarvel Vivarion");
  // White ambient light, kept by the scene through every drawAll.
  const irr::video::SColorf ambient = CWorld::GetSceneManager()->getAmbientLight();
  EXPECT_EQ(ambient.r, 1.0f);
  EXPECT_EQ(ambient.g, 1.0f);
  EXPECT_EQ(ambient.b, 1.0f);
  EXPECT_EQ(ambient.a, 1.0f);
}

// The first-person camera: turning speed 100, moving 500 units a second
// (the engine counts per millisecond), the engine's own arrow keys.
TEST(WorldStartUp, TheCameraIsAFirstPersonOneAtTheRoot) {
  vivtest::InitNullWorld();
  irr::scene::ICameraSceneNode* p_camera = CWorld::GetSceneManager()->getActiveCamera();
  ASSERT_NE(p_camera, nullptr);
  EXPECT_EQ(p_camera->getID(), -1);
  EXPECT_EQ(p_camera->getParent(), CWorld::GetSceneManager()->getRootSceneNode());
  // Exactly one animator is required before the list's first element is dereferenced.
  ASSERT_EQ(p_camera->getAnimators().size(), 1u);
  irr::scene::ISceneNodeAnimator* p_animator = *p_camera->getAnimators().begin();
  // The type tag is what makes the static_cast on the next line valid, so a mismatch has to end
  // the test here.
  ASSERT_EQ(p_animator->getType(), irr::scene::ESNAT_CAMERA_FPS);
  auto* p_fps = static_cast<irr::scene::ISceneNodeAnimatorCameraFPS*>(p_animator);
  EXPECT_EQ(p_fps->getRotateSpeed(), 100.0f);
  // 500 units a second divided by 1000 milliseconds gives 0.5 units per millisecond.
  EXPECT_EQ(p_fps->getMoveSpeed(), 0.5f);
  std::vector<irr::EKEY_CODE> keys;
  for (irr::u32 i = 0; i < p_fps->getKeyMap().size(); ++i)
    keys.push_back(p_fps->getKeyMap()[i].KeyCode);
  // Looks only for the presence of the four arrow keys; further keys in the map do not fail the
  // test.
  for (irr::EKEY_CODE e_key : {irr::KEY_UP, irr::KEY_DOWN, irr::KEY_LEFT, irr::KEY_RIGHT})
    EXPECT_NE(std::find(keys.begin(), keys.end(), e_key), keys.end()) << "key " << e_key;
}

TEST(WorldSettings, SettingsBeforeInitAreReadByInit) {
  CWorld::SetWindowSize(320, 240);
  CWorld::SetGravity(-9.81);
  CWorld::SetTimeStep(0.5);
  // Before Init the step is only stored: the engine world keeps its own.
  quarvel::QVWorld::GetInstance()->SetRealTime(false);
  // Still 1.0 although 0.5 was stored above. This call advances the clock, which does not disturb
  // the later check because that measures a difference again.
  EXPECT_EQ(EngineStep(), 1.0);

  // Physics is switched on because the gravity can only be read back from a physics world.
  vivtest::InitNullWorld(true);
  ExpectReadByInit(320, 240, -9.81, 0.5);
}

TEST(WorldSettings, ValuesOutsideTheirRangesAreRefusedAndChangeNothing) {
  // Valid values that differ from the defaults go in first. A refused call that fell back to a
  // default, say 800 x 600 or a step of 1.0, would then show up after Init.
  CWorld::SetWindowSize(320, 240);
  CWorld::SetGravity(-9.81);
  CWorld::SetTimeStep(0.5);
  struct Row {
    const char* what;
    void (*call)();
    const char* line;
  };
  // Each expected line is the complete standard error output including its newline, so a second
  // message or a changed number format fails the row. The window rows step just outside both
  // limits, with 0 and 65536.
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
  for (const Row& row : rows) EXPECT_EQ(vivtest::Stderr(row.call), row.line) << row.what;

  // The refused calls printed their line; this Init shows that none of them left a value behind,
  // as it reads what is stored.
  vivtest::InitNullWorld(true);
  ExpectReadByInit(320, 240, -9.81, 0.5);

  // Mid-run the step is refused the same way, for the engine clock too.
  for (double d_step : {0.0, kNaN, -kInf, 1e7}) {
    // Only the number of lines is checked here. The values cover zero, NaN, negative infinity and
    // 1e7, which lies above the upper limit of 1e6.
    const std::string printed = vivtest::Stderr([d_step] { CWorld::SetTimeStep(d_step); });
    EXPECT_EQ(vivtest::Lines(printed), 1) << d_step;
  }
  EXPECT_EQ(EngineStep(), 0.5);
  // The lower limit itself is accepted: the range includes its ends.
  CWorld::SetTimeStep(1e-9);
  // Not an exact comparison: two steps of 0.5 are already on the clock, and adding 1e-9 to a time
  // near 1.0 rounds by around 1e-16. The tolerance of 1e-15 covers that and is still a millionth
  // of the step.
  EXPECT_NEAR(EngineStep(), 1e-9, 1e-15);
}

TEST(WorldSettings, TimeStepAfterInitAlsoSetsTheEngineStep) {
  vivtest::InitNullWorld();
  // 0.25 and 2.0 are powers of two, so the clock differences come out exact. The second change
  // shows that the step can still be altered after the engine has taken one.
  CWorld::SetTimeStep(0.25);
  EXPECT_EQ(EngineStep(), 0.25);
  CWorld::SetTimeStep(2.0);
  EXPECT_EQ(EngineStep(), 2.0);
}

TEST(WorldSettings, DrawingSwitchesStoreAtAnyTime) {
  struct Row {
    void (*set)(bool);
    bool (*get)();
  };
  const Row rows[] = {{CWorld::SetDrawGraphics, CWorld::GetDrawGraphics},
                      {CWorld::SetDrawInfo, CWorld::GetDrawInfo},
                      {CWorld::SetDrawFeatureLabels, CWorld::GetDrawFeatureLabels},
                      {CWorld::SetLighting, CWorld::GetLighting}};
  // Phase 0 runs before Init and phase 1 after it. The order cannot be turned round, since Init
  // takes effect once per process.
  for (int phase = 0; phase < 2; ++phase) {
    if (phase == 1) vivtest::InitNullWorld();
    for (const Row& row : rows) {
      // Both values are written and read back, so a getter that ignored its setter would fail
      // whichever default the switch has.
      row.set(false);
      EXPECT_FALSE(row.get()) << "phase " << phase;
      row.set(true);
      EXPECT_TRUE(row.get()) << "phase " << phase;
    }
  }
}

TEST(WorldSettings, PhysicsOffMakesNoPhysicsWorld) {
  vivtest::InitNullWorld(false);
  // Proves that Init succeeded; the null physics handles below then come from the setting and not
  // from a failed start.
  EXPECT_NE(CWorld::GetSceneManager(), nullptr);
  EXPECT_EQ(CWorld::GetWorld(), nullptr);
  EXPECT_EQ(CWorld::GetSpace(), nullptr);
  EXPECT_EQ(CWorld::GetJointGroup(), nullptr);
  CWorld::DestroyWorld();  // touches no physics handle
  EXPECT_EQ(CWorld::GetWorld(), nullptr);
}

TEST(WorldStartUp, PrintsExactlyTheSeedLineWithoutPhysics) {
  // The capture has to begin before Init to see the seed line. regex_match then demands that the
  // whole text is that line, so any extra output fails.
  vivtest::OutputCapture capture;
  vivtest::InitNullWorld(false);
  EXPECT_TRUE(std::regex_match(capture.Text(), std::regex("seed: [0-9]+\n")))
      << "got '" << capture.Text() << "'";
}

TEST(WorldStartUp, PrintsExactlyTheSeedLineWithPhysics) {
  vivtest::OutputCapture capture;
  // Same expectation with physics on: creating the physics world adds no output of its own.
  vivtest::InitNullWorld(true);
  EXPECT_TRUE(std::regex_match(capture.Text(), std::regex("seed: [0-9]+\n")))
      << "got '" << capture.Text() << "'";
}

TEST(WorldStartUp, SeedsTheEngineGenerator) {
  vivtest::OutputCapture capture;
  vivtest::InitNullWorld();
  std::smatch match;
  // Kept in a named string because the match results hold iterators into it and are read after the
  // search.
  const std::string str_text = capture.Text();
  ASSERT_TRUE(std::regex_search(str_text, match, std::regex("seed: ([0-9]+)")));
  const unsigned int n_seed = static_cast<unsigned int>(std::stoul(match[1]));
  // Two numbers are drawn, the generator is reseeded with the printed seed, and the same two must
  // come again. This also requires that Init draws no random number after seeding, or the
  // sequences would be shifted against each other.
  const int n_first = quarvel::QVRand();
  const int n_second = quarvel::QVRand();
  quarvel::QVSRand(n_seed);
  EXPECT_EQ(quarvel::QVRand(), n_first);
  EXPECT_EQ(quarvel::QVRand(), n_second);
}

TEST(WorldStartUp, StartsOncePerProcess) {
  vivtest::InitNullWorld();
  irr::scene::ISceneManager* p_smgr = CWorld::GetSceneManager();
  // Starts after the first Init, so it sees only what the second call prints. An unchanged scene
  // manager pointer shows that no new device replaced the old one.
  vivtest::OutputCapture capture;
  CWorld::Init();
  EXPECT_EQ(capture.Text(), "");
  EXPECT_EQ(CWorld::GetSceneManager(), p_smgr);
}

// Without a display no device can be made: the world stays uninitialised,
// standard output stays clean and the device's users do nothing harmful.
TEST(WorldStartUp, WithoutADisplayStaysUninitialised) {
  // Must happen before Init, and it changes the environment of the whole process. No driver type
  // is set in this test, because the null driver would start without a display.
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  // Switched on explicitly so that the null physics handles checked below show a rollback.
  CWorld::SetUsePhysics(true);
  vivtest::OutputCapture capture;
  CWorld::Init();  // the real OpenGL driver
  EXPECT_EQ(capture.Text(), "");
  EXPECT_EQ(CWorld::GetSceneManager(), nullptr);
  EXPECT_EQ(CWorld::GetDriver(), nullptr);
  EXPECT_EQ(CWorld::GetQVWorld(), nullptr);
  EXPECT_EQ(CWorld::GetWorld(), nullptr);  // the physics world was undone
  EXPECT_EQ(CWorld::GetSpace(), nullptr);

  EXPECT_EQ(CWorld::AddMesh("any.obj"), -1);
  EXPECT_EQ(CWorld::AddTexture("any.png"), -1);
  CWorld::SetFont("any.xml");
  EXPECT_EQ(CWorld::GetFont(), nullptr);
  CWorld::AddLight(0, 0, 0, 1, 1, 1, 10);
  CWorld::SetEventHandler(nullptr);
  CSimObject object;
  object.AddFeatureLabel("energy");
  EXPECT_FALSE(object.Init());
  CWorld::Stop();
  // Has to return without a device; a loop that started here would hang the test.
  CWorld::Run();
  EXPECT_EQ(capture.Text(), "");
}

// Each face lands on its own side of the box, and mip-map creation is back
// on afterwards.
TEST(WorldStartUp, SkyBoxPutsEachFaceOnItsSide) {
  const char* names[] = {"up", "down", "left", "right", "front", "back"};
  // All six images hold the same pixels, so only the file name tells which face ended up where.
  std::string faces[6];
  for (int i = 0; i < 6; ++i) faces[i] = WriteImage(names[i]);
  // Must come before Init, which loads the faces. The arguments follow the order of names, not the
  // order in which the box keeps its sides.
  CWorld::SetSkyBox(faces[0], faces[1], faces[2], faces[3], faces[4], faces[5]);
  vivtest::InitNullWorld();

  irr::core::array<irr::scene::ISceneNode*> sky;
  CWorld::GetSceneManager()->getSceneNodesFromType(irr::scene::ESNT_SKY_BOX, sky);
  ASSERT_EQ(sky.size(), 1u);
  // The engine's sky box keeps its sides as front, left, back, right, top, bottom.
  const char* sides[] = {"front", "left", "back", "right", "up", "down"};
  ASSERT_EQ(sky[0]->getMaterialCount(), 6u);
  for (irr::u32 i = 0; i < 6; ++i) {
    irr::video::ITexture* p_texture = sky[0]->getMaterial(i).getTexture(0);
    ASSERT_NE(p_texture, nullptr) << "side " << i;
    const std::string str_name = p_texture->getName().getPath().c_str();
    // Searches for the ending of the name only, as the full path begins with a temporary folder
    // that differs between machines.
    EXPECT_NE(str_name.find(std::string("vivarion_") + sides[i] + ".ppm"), std::string::npos)
        << "side " << i << " shows " << str_name << ", expected the " << sides[i] << " face";
  }
  EXPECT_TRUE(CWorld::GetDriver()->getTextureCreationFlag(irr::video::ETCF_CREATE_MIP_MAPS));
}

TEST(WorldResources, MeshesAndTexturesAreIndexedInLoadOrder) {
  vivtest::InitNullWorld();
  // A failed load uses up no index: the next successful one still gets 0.
  EXPECT_EQ(CWorld::AddMesh("no/such/mesh.obj"), -1);
  EXPECT_EQ(vivtest::AddQuadMesh("quad-a"), 0);
  EXPECT_EQ(CWorld::AddMesh("quad-a"), 1);  // a second load is a new entry
  // Two indices lead to one mesh, because the scene's mesh cache answers both loads with the same
  // object.
  EXPECT_EQ(CWorld::GetMesh(0), CWorld::GetMesh(1));
  EXPECT_EQ(CWorld::GetMesh(2), nullptr);
  // -1 is also what a failed AddMesh returns, so passing that result on gives null and not an
  // access outside the list.
  EXPECT_EQ(CWorld::GetMesh(-1), nullptr);

  EXPECT_EQ(CWorld::AddTexture("no/such/texture.png"), -1);
  const std::string str_image = WriteImage("texture");
  EXPECT_EQ(CWorld::AddTexture(str_image), 0);
  EXPECT_EQ(CWorld::AddTexture(str_image), 1);
  EXPECT_NE(CWorld::GetTexture(0), nullptr);
  EXPECT_EQ(CWorld::GetTexture(2), nullptr);
}

TEST(WorldResources, FontAndLights) {
  vivtest::InitNullWorld();
  CWorld::SetFont("no/such/font.xml");
  EXPECT_EQ(CWorld::GetFont(), nullptr);
  // Needs the device that Init made, because the font is registered with its GUI environment.
  // SetFont then finds it by name, without a file.
  vivtest::RecordingFont* p_font = vivtest::UseRecordingFont();
  EXPECT_EQ(CWorld::GetFont(), p_font);

  // The colour parts 1, 0.5 and 0.25 are exact in binary, so the conversion to float loses nothing
  // and the comparisons below can be exact.
  CWorld::AddLight(1, 2, 3, 1.0, 0.5, 0.25, 40);
  irr::core::array<irr::scene::ISceneNode*> lights;
  CWorld::GetSceneManager()->getSceneNodesFromType(irr::scene::ESNT_LIGHT, lights);
  ASSERT_EQ(lights.size(), 1u);
  irr::scene::ILightSceneNode* p_light = static_cast<irr::scene::ILightSceneNode*>(lights[0]);
  EXPECT_EQ(p_light->getPosition(), irr::core::vector3df(1, 2, 3));
  const irr::video::SColorf color = p_light->getLightData().DiffuseColor;
  EXPECT_EQ(color.r, 1.0f);
  EXPECT_EQ(color.g, 0.5f);
  EXPECT_EQ(color.b, 0.25f);
  // AddLight is given no alpha; the light is expected to be fully opaque.
  EXPECT_EQ(color.a, 1.0f);
  EXPECT_EQ(p_light->getRadius(), 40.0f);
}
