// Meshes of the formats the 3D engine parses apart from the process: each
// loads through CWorld as the engine alone loads it (buffers, materials,
// textures, frames, skeleton), and a file that makes the engine's loader
// crash or hang is refused with its one line while the process goes on.

#include <gtest/gtest.h>
#include <dirent.h>

#include <cctype>
#include <csignal>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "CIsolatedMeshLoader.h"
#include "CWorld.h"
#include "ChildProcess.h"
#include "MeshFiles.h"
#include "ResourceFiles.h"
#include "VivarionTestSupport.h"

namespace {

using vivtest::InChild;

std::string Basename(const std::string& str_path) { return str_path.substr(str_path.find_last_of('/') + 1); }

// What a mesh is to a script: its kind, frames, and per buffer the vertex
// and index counts, material type, colours and texture; with b_sums the
// vertices of a middle frame summed, so that an animation that went missing
// shows (the engine's loaders leave some real files' vertices unset).
std::string Describe(irr::scene::IAnimatedMesh* p_mesh, bool b_sums) {
  if (!p_mesh) return "no mesh";
  const irr::u32 n_frames = p_mesh->getFrameCount();
  std::string str_text = std::string(p_mesh->getMeshType() == irr::scene::EAMT_SKINNED ? "skinned" : "frames") +
                         " " + std::to_string(n_frames) + " frames;";
  if (p_mesh->getMeshType() == irr::scene::EAMT_SKINNED)
    str_text += " " + std::to_string(static_cast<irr::scene::ISkinnedMesh*>(p_mesh)->getJointCount()) + " joints;";
  for (irr::s32 n_frame : {0, static_cast<irr::s32>(n_frames / 2)}) {
    irr::scene::IMesh* p_frame = p_mesh->getMesh(n_frame);
    if (!p_frame) return str_text + " no frame " + std::to_string(n_frame);
    double d_sum = 0;
    for (irr::u32 b = 0; b < p_frame->getMeshBufferCount(); ++b) {
      irr::scene::IMeshBuffer* p_buffer = p_frame->getMeshBuffer(b);
      for (irr::u32 v = 0; v < p_buffer->getVertexCount(); ++v) {
        const irr::core::vector3df& pos = p_buffer->getPosition(v);
        if (std::isfinite(pos.X + pos.Y + pos.Z)) d_sum += pos.X + 2 * pos.Y + 3 * pos.Z;
      }
      if (n_frame) continue;
      const irr::video::SMaterial& m = p_buffer->getMaterial();
      str_text += " [" + std::to_string(p_buffer->getVertexCount()) + "v " + std::to_string(p_buffer->getIndexCount()) +
                  "i type " + std::to_string(m.MaterialType) + " " + std::to_string(m.DiffuseColor.color) + " " +
                  (m.getTexture(0) ? Basename(m.getTexture(0)->getName().getPath().c_str()) : "-") + "]";
    }
    char sum[64];
    std::snprintf(sum, sizeof sum, " frame %d sum %.2f;", n_frame, d_sum);
    if (b_sums) str_text += sum;
  }
  return str_text;
}

// The engine alone, on a device of its own, loading by name.
std::string LoadedByTheEngine(const std::string& str_path, bool b_sums = true) {
  return InChild(
      [&str_path, b_sums] {
        irr::SIrrlichtCreationParameters params;
        params.DriverType = irr::video::EDT_NULL;
        params.LoggingLevel = irr::ELL_NONE;
        irr::IrrlichtDevice* p_device = irr::createDeviceEx(params);
        return Describe(p_device->getSceneManager()->getMesh(str_path.c_str()), b_sums);
      },
      3);
}

// The same file through the world runner, with the line it printed.
std::string LoadedThroughTheWorld(const std::string& str_path, std::string* p_line = nullptr, bool b_sums = true) {
  const std::string str_result = InChild([&str_path, b_sums] {
    vivtest::InitNullWorld();
    CIsolatedMeshLoader::SetTimeLimit(3);
    testing::internal::CaptureStderr();
    const int n_mesh = CWorld::AddMesh(str_path);
    const std::string str_line = testing::internal::GetCapturedStderr();
    return str_line + "\n" + Describe(n_mesh < 0 ? nullptr : CWorld::GetMesh(n_mesh), b_sums);
  });
  const size_t n_end = str_result.rfind('\n');
  if (n_end == std::string::npos) return str_result;
  if (p_line) *p_line = str_result.substr(0, n_end);
  return str_result.substr(n_end + 1);
}

}  // namespace

// Files of every such format, small ones written here and real ones kept
// beside the tests.
TEST(MeshFormats, LoadAsTheEngineAloneLoadsThem) {
  std::vector<std::string> paths = meshtest::WrittenMeshes();
  for (const std::string& name : meshtest::KeptMeshes()) paths.push_back(meshtest::KeptMeshPath(name));
  for (const std::string& path : paths) {
    const std::string str_engine = LoadedByTheEngine(path);
    ASSERT_EQ(str_engine.find("no mesh"), std::string::npos) << path << ": the engine alone loads nothing";
    std::string str_line;
    EXPECT_EQ(LoadedThroughTheWorld(path, &str_line), str_engine) << path;
    EXPECT_EQ(str_line, "") << path;
  }
}

// The textures such a mesh names are checked and loaded as those of an OBJ
// material file are: a valid one comes with the mesh, a malformed one
// refuses it.
TEST(MeshFormats, TheTexturesTheyNameAreChecked) {
  const std::string str_skin = restest::WriteFile("skin.bmp", restest::Bmp(24));
  const std::string str_good = meshtest::Written(irr::scene::EMWT_IRR_MESH, "skinned.irrmesh", str_skin);
  EXPECT_NE(LoadedThroughTheWorld(str_good).find(" skin.bmp]"), std::string::npos);
  const std::string str_broken = restest::WriteFile("broken.bmp", restest::Bmp(24));
  const std::string str_bad = meshtest::Written(irr::scene::EMWT_IRR_MESH, "broken.irrmesh", str_broken);
  std::string s = restest::Bmp(24);
  restest::WriteFile("broken.bmp", s.substr(0, 30));
  std::string str_line;
  EXPECT_EQ(LoadedThroughTheWorld(str_bad, &str_line), "no mesh");
  EXPECT_EQ(str_line, "CWorld::AddMesh: refusing '" + str_bad + "': its texture '" + str_broken +
                          "': a BMP header needs 54 bytes, the file has 30; no mesh is loaded.\n");
}

// Files that make the engine's loaders crash or hang, each made from a
// valid one: refused with the loader's failure, and the process goes on.
TEST(MeshFormats, ALoaderThatFailsRefusesTheFile) {
  for (const meshtest::FailingMesh& failing : meshtest::FailingMeshes()) {
    const std::string str_path = restest::WriteFile(failing.p_name, failing.str_bytes);
    EXPECT_NE(LoadedByTheEngine(str_path).find(failing.p_engine_alone), std::string::npos)
        << failing.p_name << ": the engine alone no longer fails on it";
    std::string str_line;
    EXPECT_EQ(LoadedThroughTheWorld(str_path, &str_line), "no mesh") << failing.p_name;
    EXPECT_NE(str_line.find("CWorld::AddMesh: refusing '" + str_path + "': the 3D engine's loader "),
              std::string::npos)
        << failing.p_name << ": " << str_line;
  }
}

// The loader's time limit holds also when the process took the alarm
// signal over for itself, as an interpreter's handler does.
TEST(MeshFormats, TheTimeLimitHoldsWhateverTheProcessDoesWithTheAlarm) {
  const meshtest::FailingMesh hang = meshtest::FailingMeshes()[0];
  const std::string str_path = restest::WriteFile(hang.p_name, hang.str_bytes);
  const std::string str_result = InChild(
      [&str_path] {
        vivtest::InitNullWorld();
        CIsolatedMeshLoader::SetTimeLimit(1);
        std::signal(SIGALRM, [](int) {});
        testing::internal::CaptureStderr();
        const int n_mesh = CWorld::AddMesh(str_path);
        return std::to_string(n_mesh) + " " + testing::internal::GetCapturedStderr();
      },
      5);
  EXPECT_EQ(str_result, "-1 CWorld::AddMesh: refusing '" + str_path +
                            "': the 3D engine's loader did not finish with it in 1 s; no mesh is loaded.\n");
}

// Over a corpus of real models (tests/resources/fetch_corpus.sh), when it is
// there, one format at a time, OBJ among them: nothing crashes or hangs the
// process, and of the files the engine alone reads, at most 1 % is refused;
// every other loads as the engine loads it.
class MeshCorpus : public testing::TestWithParam<const char*> {};

TEST_P(MeshCorpus, LoadsAsTheEngineAloneLoadsIt) {
  // Where fetch_corpus.sh unpacks the models, else where the package puts them.
  const char* p_root = std::getenv("QUARVEL_MESH_CORPUS");
  const char* p_cache = std::getenv("QUARVEL_CORPUS");
  const char* p_home = std::getenv("HOME");
  std::string str_root = p_root ? p_root : "";
  if (str_root.empty()) {
    const std::string str_cache = p_cache ? p_cache : std::string(p_home ? p_home : "") + "/.cache/quarvel-corpus";
    str_root = str_cache + "/packages/assimp-testmodels/usr/share/assimp/models";
    if (DIR* p_dir = opendir(str_root.c_str()))
      closedir(p_dir);
    else
      str_root = "/usr/share/assimp/models";
  }
  const std::string str_extension = GetParam();
  std::vector<std::string> paths;
  std::function<void(const std::string&)> walk = [&](const std::string& str_dir) {
    DIR* p_dir = opendir(str_dir.c_str());
    if (!p_dir) return;
    while (dirent* p_entry = readdir(p_dir)) {
      const std::string str_name = p_entry->d_name;
      if (str_name == "." || str_name == "..") continue;
      const std::string str_path = str_dir + "/" + str_name;
      std::string str_lower = str_name;
      for (char& c : str_lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      if (p_entry->d_type == DT_DIR)
        walk(str_path);
      else if (str_lower.size() > str_extension.size() &&
               str_lower.compare(str_lower.size() - str_extension.size(), str_extension.size(), str_extension) == 0)
        paths.push_back(str_path);
    }
    closedir(p_dir);
  };
  walk(str_root);
  if (paths.empty()) GTEST_SKIP() << "no " << str_extension << " files under " << str_root;
  // The engine's own loaders read these with reads valgrind reports (of
  // memory past a buffer or never set): what they give varies by process.
  const char* const kReadUncleanly[] = {"Collada/sphere.dae", "X/anim_test.x"};
  auto read_uncleanly = [&kReadUncleanly](const std::string& str_path) {
    for (const char* p_name : kReadUncleanly)
      if (str_path.size() > std::strlen(p_name) &&
          str_path.compare(str_path.size() - std::strlen(p_name), std::string::npos, p_name) == 0)
        return true;
    return false;
  };
  int n_read_by_engine = 0, n_refused = 0;
  for (const std::string& path : paths) {
    const std::string str_engine = LoadedByTheEngine(path, false);
    std::string str_line;
    const std::string str_world = LoadedThroughTheWorld(path, &str_line, false);
    EXPECT_TRUE(str_world.rfind("killed", 0) != 0 && str_world != "hung") << path << ": " << str_world;
    if (str_engine == "hung" || str_engine.rfind("killed", 0) == 0 || str_engine == "no mesh" ||
        read_uncleanly(path))
      continue;
    ++n_read_by_engine;
    if (str_world == "no mesh") {
      ++n_refused;
      std::printf("refused %s: %s\n", path.c_str(), str_line.c_str());
    } else if (str_engine == "frames 0 frames; no frame 0") {
      EXPECT_EQ(str_world, "frames 1 frames;") << path << ": a mesh without frames gets one empty frame";
    } else {
      EXPECT_EQ(str_world, str_engine) << path;
    }
  }
  std::printf("%zu %s files, %d read by the engine alone, %d of them refused\n", paths.size(),
              str_extension.c_str(), n_read_by_engine, n_refused);
  EXPECT_LE(n_refused * 100, n_read_by_engine) << "more than 1 % refused";
}

INSTANTIATE_TEST_SUITE_P(Formats, MeshCorpus,
                         testing::Values(".obj", ".3ds", ".b3d", ".dae", ".irrmesh", ".lwo", ".md2", ".ms3d", ".ply", ".stl",
                                         ".x"),
                         [](const testing::TestParamInfo<const char*>& info) { return std::string(info.param + 1); });
