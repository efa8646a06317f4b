// The real OpenGL window under Xvfb: its caption as X reports it and its
// pixels as X reads them back.

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "CSimObject.h"
#include "CWorld.h"
#include "VivarionTestSupport.h"
#include "XWindowAccess.h"

namespace {

using xwin::Rgb;

// The window's pixels as X has them (the driver's own screenshot reads a
// black front buffer under the software renderer).
class WindowImage {
 public:
  WindowImage() { m_bValid = xwin::Grab(m_Pixels, m_nWidth, m_nHeight); }
  bool Valid() const { return m_bValid; }
  Rgb At(int x, int y) const { return m_Pixels[static_cast<size_t>(y * m_nWidth + x)]; }
  int CountInRect(int left, int top, int right, int bottom, bool (*match)(Rgb)) const {
    int n_count = 0;
    for (int y = top; y < bottom; ++y)
      for (int x = left; x < right; ++x)
        if (match(At(x, y))) ++n_count;
    return n_count;
  }

 private:
  std::vector<Rgb> m_Pixels;
  int m_nWidth = 0;
  int m_nHeight = 0;
  bool m_bValid = false;
};

void InitWindow() {
  CWorld::SetWindowSize(320, 240);
  CWorld::SetUsePhysics(false);
  CWorld::Init();
  ASSERT_NE(CWorld::GetDriver(), nullptr) << "no OpenGL window under this display";
  const irr::video::SExposedVideoData& data = CWorld::GetDriver()->getExposedVideoData();
  xwin::SetWindow(data.OpenGLLinux.X11Display, data.OpenGLLinux.X11Window);
  xwin::Focus();
}

bool IsWhite(Rgb c) { return c.r > 240 && c.g > 240 && c.b > 240; }

}  // namespace

TEST(Window, CaptionShowsRendererAndFrameRate) {
  InitWindow();
  EXPECT_EQ(xwin::Caption(), "Quarvel Vivarion");
  vivtest::AddStopper(3);
  CWorld::Run();
  const std::string str_caption = xwin::Caption();
  std::wstring str_renderer = CWorld::GetDriver()->getName();
  EXPECT_TRUE(std::regex_match(str_caption, std::regex(R"(Quarvel Vivarion \[.+\] FPS:[0-9]+)")))
      << "caption '" << str_caption << "'";
  EXPECT_EQ(str_caption.find("Quarvel Vivarion [" +
                             std::string(str_renderer.begin(), str_renderer.end()) + "]"),
            0u);
}

// The clear colour around, a red object in the middle, the panel's white
// heading at the top left.
TEST(Window, PixelsShowClearColourObjectAndPanel) {
  InitWindow();
  const int n_mesh = vivtest::AddQuadMesh("quad", 1, 5.0f);
  CSimObject* p_object = new CSimObject();
  p_object->SetMesh(n_mesh);
  p_object->SetColor(1, 0, 0);
  p_object->SetPos(0, 0, 20);
  ASSERT_TRUE(p_object->Init());
  CWorld::SetFont("#DefaultFont");  // the GUI environment's built-in font
  ASSERT_NE(CWorld::GetFont(), nullptr);
  CWorld::SetDrawInfo(true);

  bool b_checked = false;
  vivtest::AddStopper(3, [&](int n_pass) {
    if (n_pass < 3) return;
    WindowImage image;
    ASSERT_TRUE(image.Valid());
    const Rgb corner = image.At(315, 235);
    EXPECT_EQ(corner.r, 100);
    EXPECT_EQ(corner.g, 101);
    EXPECT_EQ(corner.b, 101);
    const Rgb centre = image.At(160, 120);
    EXPECT_GT(centre.r, 200) << centre.r << "," << centre.g << "," << centre.b;
    EXPECT_LT(centre.g, 60);
    EXPECT_LT(centre.b, 60);
    EXPECT_GT(image.CountInRect(10, 10, 300, 30, IsWhite), 20);   // the heading
    EXPECT_EQ(image.CountInRect(10, 150, 100, 230, IsWhite), 0);  // below the panel
    b_checked = true;
  });
  CWorld::Run();
  EXPECT_TRUE(b_checked);
}

TEST(Window, WithoutThePanelTheCornerShowsOnlyTheClearColour) {
  InitWindow();
  bool b_checked = false;
  vivtest::AddStopper(2, [&](int n_pass) {
    if (n_pass < 2) return;
    WindowImage image;
    ASSERT_TRUE(image.Valid());
    EXPECT_EQ(image.CountInRect(10, 10, 300, 30, IsWhite), 0);
    const Rgb pixel = image.At(20, 20);
    EXPECT_EQ(pixel.r, 100);
    EXPECT_EQ(pixel.g, 101);
    EXPECT_EQ(pixel.b, 101);
    b_checked = true;
  });
  CWorld::Run();
  EXPECT_TRUE(b_checked);
}

// The real driver records mip-maps per texture: the sky box's faces are
// loaded without them, textures loaded after start-up with them again.
TEST(Window, SkyBoxFacesHaveNoMipMapsLaterTexturesDo) {
  std::vector<std::string> faces;
  for (const char* name : {"up", "down", "left", "right", "front", "back", "later"}) {
    const std::string str_path = ::testing::TempDir() + "window_sky_" + name + ".ppm";
    std::ofstream out(str_path, std::ios::binary);
    out << "P6\n4 4\n255\n";
    for (int i = 0; i < 16; ++i) out.put(char(30)).put(char(60)).put(char(90));
    faces.push_back(str_path);
  }
  CWorld::SetSkyBox(faces[0], faces[1], faces[2], faces[3], faces[4], faces[5]);
  InitWindow();
  irr::core::array<irr::scene::ISceneNode*> sky;
  CWorld::GetSceneManager()->getSceneNodesFromType(irr::scene::ESNT_SKY_BOX, sky);
  ASSERT_EQ(sky.size(), 1u);
  for (irr::u32 i = 0; i < sky[0]->getMaterialCount(); ++i) {
    irr::video::ITexture* p_face = sky[0]->getMaterial(i).getTexture(0);
    ASSERT_NE(p_face, nullptr) << "side " << i;
    EXPECT_FALSE(p_face->hasMipMaps()) << "side " << i;
  }
  const int n_later = CWorld::AddTexture(faces[6]);
  ASSERT_GE(n_later, 0);
  EXPECT_TRUE(CWorld::GetTexture(n_later)->hasMipMaps());
}
