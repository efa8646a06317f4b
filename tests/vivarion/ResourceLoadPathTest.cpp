// The path from a script's file name to the 3D engine: what the check read
// is what the engine loads, whatever happens to the files meanwhile, and a
// file that gives nothing says why in one line.

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "CWorld.h"
#include "ChildProcess.h"
#include "ResourceFiles.h"
#include "VivarionTestSupport.h"

namespace {

using restest::Bmp;
using restest::TempPath;
using restest::WriteFile;

using vivtest::InChild;

// The null driver keeps no pixels: what its image loaders were given, by
// file name, shows which bytes a texture was made from.
class RecordingImageLoader : public irr::video::IImageLoader {
 public:
  bool isALoadableFileExtension(const irr::io::path&) const override { return true; }
  bool isALoadableFileFormat(irr::io::IReadFile*) const override { return false; }
  irr::video::IImage* loadImage(irr::io::IReadFile* p_file) const override {
    std::string str_bytes(static_cast<size_t>(p_file->getSize()), '\0');
    p_file->read(&str_bytes[0], static_cast<irr::u32>(str_bytes.size()));
    p_file->seek(0);
    m_Loaded[p_file->getFileName().c_str()] = str_bytes;
    return nullptr;  // the engine's own loaders go on
  }
  static std::map<std::string, std::string> m_Loaded;
};
std::map<std::string, std::string> RecordingImageLoader::m_Loaded;

void RecordImageLoads() {
  irr::video::IImageLoader* p_loader = new RecordingImageLoader();
  CWorld::GetDriver()->addExternalImageLoader(p_loader);
  p_loader->drop();
}

std::string Describe(irr::video::ITexture* p_texture) {
  if (!p_texture) return "untextured";
  const std::string str_name = p_texture->getName().getPath().c_str();
  auto loaded = RecordingImageLoader::m_Loaded.find(str_name);
  return str_name.substr(str_name.find_last_of('/') + 1) +
         (loaded == RecordingImageLoader::m_Loaded.end() ? std::string()
                                                         : " of " + std::to_string(loaded->second.size()) + " bytes");
}

std::string DescribeMesh(int n_mesh) {
  if (n_mesh < 0) return "no mesh";
  irr::scene::IMesh* p_frame = CWorld::GetMesh(n_mesh)->getMesh(0);
  std::string str_text;
  for (irr::u32 i = 0; i < p_frame->getMeshBufferCount(); ++i) {
    irr::scene::IMeshBuffer* p_buffer = p_frame->getMeshBuffer(i);
    str_text += "[" + std::to_string(p_buffer->getVertexCount()) + " vertices, " +
                std::to_string(p_buffer->getIndexCount()) + " indices, " +
                Describe(p_buffer->getMaterial().getTexture(0)) + "]";
  }
  return str_text;
}

std::string DescribeFont() {
  irr::gui::IGUIFont* p_font = CWorld::GetFont();
  if (!p_font) return "no font";
  const irr::core::dimension2d<irr::u32> size = p_font->getDimension(L"AB");
  return "AB " + std::to_string(size.Width) + "x" + std::to_string(size.Height);
}

std::string DescribeSkyBox() {
  irr::core::array<irr::scene::ISceneNode*> sky;
  CWorld::GetSceneManager()->getSceneNodesFromType(irr::scene::ESNT_SKY_BOX, sky);
  if (sky.size() != 1) return "no sky box";
  std::string str_text;
  for (irr::u32 i = 0; i < 6; ++i) str_text += "[" + Describe(sky[0]->getMaterial(i).getTexture(0)) + "]";
  return str_text;
}

const char* const kFaces[] = {"up", "down", "left", "right", "front", "back"};

struct Swap {
  const char* p_name;
  // The files as they are checked, and what each becomes between the check
  // and the load.
  std::vector<std::pair<std::string, std::string>> good;
  std::vector<std::pair<std::string, std::string>> bad;
  std::function<std::string()> load;  // loads and describes what it got
  bool b_sky_box = false;               // the load is Init's
};

void WriteAll(const std::vector<std::pair<std::string, std::string>>& files) {
  for (const auto& file : files) WriteFile(file.first, file.second);
}

// A BMP of 62836x4 pixels in 48 bytes: the engine's loader writes far past
// its buffer.
std::string CrashingBmp() {
  std::string s = Bmp(24);
  s[18] = static_cast<char>(62836 & 0xFF);
  s[19] = static_cast<char>(62836 >> 8);
  return s;
}

}  // namespace

// Between the check and the load every file involved is replaced by one
// that crashes the engine or differs; the load gives what loading the files
// as checked gives.
TEST(ResourceLoadPath, TheBytesCheckedAreTheBytesLoaded) {
  const std::string str_cube = restest::CubeObj(true);
  const std::string str_bad_obj = "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\nf 1 2 99999\nf -9 1 2\n";
  const std::string str_font = restest::XmlFont("glyphs.bmp");
  const std::string str_bad_font =
      "<?xml version=\"1.0\"?>\n<font type=\"bitmap\">\n<Texture index=\"-5\" filename=\"glyphs.bmp\" />\n"
      "<c c=\"A\" r=\"0,0,2,2\" i=\"9\" />\n</font>\n";
  std::vector<std::pair<std::string, std::string>> good_sky, bad_sky;
  for (const char* p_face : kFaces) {
    good_sky.push_back({std::string("sky_") + p_face + ".bmp", Bmp(24, false, 8, 8)});
    bad_sky.push_back({std::string("sky_") + p_face + ".bmp", CrashingBmp()});
  }
  const Swap swaps[] = {
      {"mesh", {{"swap.obj", str_cube}}, {{"swap.obj", str_bad_obj}},
       [] { return DescribeMesh(CWorld::AddMesh(TempPath("swap.obj"))); }},
      {"material file and its texture",
       {{"mat.obj", restest::MaterialObj("mat.mtl")}, {"mat.mtl", restest::SkinMtl("skin.bmp")}, {"skin.bmp", Bmp(24)}},
       {{"mat.obj", str_bad_obj}, {"mat.mtl", restest::SkinMtl("evil.bmp")}, {"skin.bmp", CrashingBmp()},
        {"evil.bmp", CrashingBmp()}},
       [] { return DescribeMesh(CWorld::AddMesh(TempPath("mat.obj"))); }},
      {"texture", {{"tex.bmp", Bmp(24, false, 8, 4)}}, {{"tex.bmp", CrashingBmp()}},
       [] { return Describe(CWorld::GetTexture(CWorld::AddTexture(TempPath("tex.bmp")))); }},
      {"XML font and its texture",
       {{"font.xml", str_font}, {"glyphs.bmp", Bmp(24, false, 8, 8)}},
       {{"font.xml", str_bad_font}, {"glyphs.bmp", CrashingBmp()}},
       [] {
         CWorld::SetFont(TempPath("font.xml"));
         return DescribeFont();
       }},
      {"sky box faces", good_sky, bad_sky, [] { return DescribeSkyBox(); }, true},
  };
  for (const Swap& swap : swaps) {
    WriteAll(swap.bad);  // noted here, so that the folder goes at exit
    auto run = [&swap](bool b_swap) {
      return InChild([&swap, b_swap] {
        WriteAll(swap.good);
        const std::string str_sky = TempPath("sky_");
        if (swap.b_sky_box)
          CWorld::SetSkyBox(str_sky + "up.bmp", str_sky + "down.bmp", str_sky + "left.bmp",
                            str_sky + "right.bmp", str_sky + "front.bmp", str_sky + "back.bmp");
        // Each sky-box face is checked and loaded in turn: the one about to
        // load is swapped, the next still checked as it was.
        auto swap_files = [&swap](const std::string& str_loading) {
          WriteAll(swap.good);
          for (const auto& file : swap.bad)
            if (!swap.b_sky_box || TempPath(file.first) == str_loading) WriteFile(file.first, file.second);
        };
        if (b_swap && swap.b_sky_box) CWorld::TestSeam::SetBeforeLoad(swap_files);
        vivtest::InitNullWorld();
        RecordImageLoads();
        if (b_swap) CWorld::TestSeam::SetBeforeLoad(swap_files);
        return swap.load();
      });
    };
    const std::string str_checked = run(false);
    EXPECT_EQ(run(true), str_checked) << swap.p_name << ": the files changed after the check";
    EXPECT_EQ(str_checked.find("no "), std::string::npos) << swap.p_name << " did not load: " << str_checked;
  }
}

// Every file that gives nothing prints one line saying why, also one that
// is missing, has no name, or that the engine cannot load after the check.
TEST(ResourceLoadPath, AFileThatGivesNothingSaysWhyInOneLine) {
  vivtest::InitNullWorld();
  const std::string str_missing = TempPath("missing");
  const std::string str_empty = WriteFile("empty.obj", "");
  struct Case {
    const char* p_where;
    const char* p_outcome;
    std::string str_file;
    const char* p_why;
  };
  const Case cases[] = {
      {"CWorld::AddMesh", "no mesh is loaded", str_missing + ".obj", "there is no such file"},
      {"CWorld::AddMesh", "no mesh is loaded", "", "no file name is given"},
      {"CWorld::AddMesh", "no mesh is loaded", str_empty, "the 3D engine cannot load it"},
      {"CWorld::AddMesh", "no mesh is loaded", WriteFile("empty.3ds", ""), "the 3D engine cannot load it"},
      {"CWorld::AddTexture", "no texture is loaded", str_missing + ".bmp", "there is no such file"},
      {"CWorld::AddTexture", "no texture is loaded", "", "no file name is given"},
      {"CWorld::SetFont", "no font is loaded", str_missing + ".xml", "there is no such file"},
      {"CWorld::SetFont", "no font is loaded", "", "no file name is given"},
  };
  for (const Case& c : cases) {
    testing::internal::CaptureStderr();
    const std::string str_where = c.p_where;
    if (str_where == "CWorld::AddMesh") {
      EXPECT_EQ(CWorld::AddMesh(c.str_file), -1);
    } else if (str_where == "CWorld::AddTexture") {
      EXPECT_EQ(CWorld::AddTexture(c.str_file), -1);
    } else {
      CWorld::SetFont("#DefaultFont");
      CWorld::SetFont(c.str_file);
      EXPECT_EQ(CWorld::GetFont(), nullptr);
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              str_where + ": cannot load '" + c.str_file + "': " + c.p_why + "; " + c.p_outcome + ".\n");
  }
}

TEST(ResourceLoadPath, AMissingSkyBoxFaceSaysSo) {
  const std::string str_face = WriteFile("face.bmp", Bmp(24));
  const std::string str_missing = TempPath("missing_face.bmp");
  CWorld::SetSkyBox(str_face, str_face, str_missing, str_face, "", str_face);
  testing::internal::CaptureStderr();
  vivtest::InitNullWorld();
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "CWorld::Init: sky box: cannot load '': no file name is given; that face stays empty.\n"
            "CWorld::Init: sky box: cannot load '" + str_missing + "': there is no such file; that face stays empty.\n");
}
