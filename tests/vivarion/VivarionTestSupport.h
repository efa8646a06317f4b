#ifndef VIVARION_TESTS_VIVARIONTESTSUPPORT_H
#define VIVARION_TESTS_VIVARIONTESTSUPPORT_H

// Small fixtures shared by the world-runner tests: a null-driver start-up,
// meshes built in memory, a font that records what it draws, a stopper
// object and a capture of the library's standard output.

#include <gtest/gtest.h>
#include <irrlicht.h>

#include <functional>
#include <string>
#include <vector>

#include "CSimObject.h"
#include "CWorld.h"
#include "OutputCapture.h"

namespace vivtest {

using qvtest::OutputCapture;

// What a call printed on standard error, and how many lines that is.
template <typename Call>
std::string Stderr(Call call) {
  testing::internal::CaptureStderr();
  call();
  return testing::internal::GetCapturedStderr();
}

inline int Lines(const std::string& text) {
  int n = 0;
  for (char c : text) n += c == '\n';
  return n;
}

// The world runner on the null driver: no display needed.
inline void InitNullWorld(bool b_physics = false) {
  CWorld::TestSeam::SetDriverType(irr::video::EDT_NULL);
  CWorld::SetUsePhysics(b_physics);
  CWorld::Init();
}

// A mesh of `n_frames` frames, each one quad, entered into the scene's mesh
// cache under `name` so that CWorld::AddMesh(name) finds it without a file.
inline irr::scene::SAnimatedMesh* MakeQuadMesh(const char* name, int n_frames = 1,
                                              float f_size = 1.0f) {
  irr::scene::SAnimatedMesh* p_animated = new irr::scene::SAnimatedMesh();
  for (int frame = 0; frame < n_frames; ++frame) {
    irr::scene::SMeshBuffer* p_buffer = new irr::scene::SMeshBuffer();
    const irr::video::SColor white(255, 255, 255, 255);
    const float s = f_size;
    p_buffer->Vertices.push_back(irr::video::S3DVertex(-s, -s, 0, 0, 0, -1, white, 0, 1));
    p_buffer->Vertices.push_back(irr::video::S3DVertex(s, -s, 0, 0, 0, -1, white, 1, 1));
    p_buffer->Vertices.push_back(irr::video::S3DVertex(s, s, 0, 0, 0, -1, white, 1, 0));
    p_buffer->Vertices.push_back(irr::video::S3DVertex(-s, s, 0, 0, 0, -1, white, 0, 0));
    const irr::u16 indices[] = {0, 2, 1, 0, 3, 2, 0, 1, 2, 0, 2, 3};
    for (irr::u16 index : indices) p_buffer->Indices.push_back(index);
    p_buffer->recalculateBoundingBox();
    irr::scene::SMesh* p_mesh = new irr::scene::SMesh();
    p_mesh->addMeshBuffer(p_buffer);
    p_buffer->drop();
    p_mesh->recalculateBoundingBox();
    p_animated->addMesh(p_mesh);
    p_mesh->drop();
  }
  p_animated->recalculateBoundingBox();
  CWorld::GetSceneManager()->getMeshCache()->addMesh(name, p_animated);
  p_animated->drop();  // the cache keeps it
  return p_animated;
}

inline int AddQuadMesh(const char* name, int n_frames = 1, float f_size = 1.0f) {
  MakeQuadMesh(name, n_frames, f_size);
  return CWorld::AddMesh(name);
}

inline size_t CountNodes(irr::scene::ESCENE_NODE_TYPE e_type) {
  irr::core::array<irr::scene::ISceneNode*> nodes;
  CWorld::GetSceneManager()->getSceneNodesFromType(e_type, nodes);
  return nodes.size();
}

inline size_t CountTextNodes() { return CountNodes(irr::scene::ESNT_TEXT); }

inline irr::video::SColor FirstVertexColor(irr::scene::IMesh* p_mesh) {
  irr::scene::IMeshBuffer* p_buffer = p_mesh->getMeshBuffer(0);
  return static_cast<irr::video::S3DVertex*>(p_buffer->getVertices())[0].Color;
}

struct DrawnText {
  std::wstring text;
  irr::core::rect<irr::s32> position;
  irr::video::SColor color;
  bool hcenter;
  bool vcenter;
};

// A font that draws nothing but remembers every call.
class RecordingFont : public irr::gui::IGUIFont {
 public:
  std::vector<DrawnText> drawn;

  void draw(const irr::core::stringw& text, const irr::core::rect<irr::s32>& position,
            irr::video::SColor color, bool hcenter = false, bool vcenter = false,
            const irr::core::rect<irr::s32>* = 0) override {
    drawn.push_back({text.c_str(), position, color, hcenter, vcenter});
  }
  irr::core::dimension2d<irr::u32> getDimension(const wchar_t*) const override {
    return irr::core::dimension2d<irr::u32>(8, 8);
  }
  irr::s32 getCharacterFromPos(const wchar_t*, irr::s32) const override { return -1; }
  void setKerningWidth(irr::s32) override {}
  void setKerningHeight(irr::s32) override {}
  irr::s32 getKerningWidth(const wchar_t* = 0, const wchar_t* = 0) const override { return 0; }
  irr::s32 getKerningHeight() const override { return 0; }
  void setInvisibleCharacters(const wchar_t*) override {}
};

// Registers a recording font with the GUI environment and loads it as the
// world runner's font. The environment keeps it alive.
inline RecordingFont* UseRecordingFont() {
  RecordingFont* p_font = new RecordingFont();
  irr::gui::IGUIEnvironment* p_gui = CWorld::TestSeam::GetDevice()->getGUIEnvironment();
  p_gui->addFont("recording-font", p_font);
  p_font->drop();
  CWorld::SetFont("recording-font");
  return p_font;
}

// A plain object whose update hook runs a callback and stops the loop after
// `n_frames` passes.
class Stopper : public CSimObject {
 public:
  explicit Stopper(int n_frames, std::function<void(int)> on_update = nullptr)
      : m_nFrames(n_frames), m_OnUpdate(std::move(on_update)) {}
  void OnObjectUpdate() override {
    ++m_nPass;
    if (m_OnUpdate) m_OnUpdate(m_nPass);
    if (m_nPass >= m_nFrames) CWorld::Stop();
  }
  int Passes() const { return m_nPass; }

 private:
  int m_nFrames;
  int m_nPass = 0;
  std::function<void(int)> m_OnUpdate;
};

// A stopper registered without graphics (inactive objects need no mesh).
inline Stopper* AddStopper(int n_frames, std::function<void(int)> on_update = nullptr) {
  Stopper* p_stopper = new Stopper(n_frames, std::move(on_update));
  p_stopper->SetActive(false);
  p_stopper->Init();
  return p_stopper;
}

}  // namespace vivtest

#endif
