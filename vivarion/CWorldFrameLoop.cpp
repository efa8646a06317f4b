/*
 * Runs the simulation pass by pass until a stop request, then tears the world down. Run works on
 * the state Init left behind: it advances the engine world first, then draws, steps the physics,
 * calls the objects' update hooks and finally removes dead agents. Because the sweep comes last,
 * an agent that dies while the engine world is processed is still updated once more in that pass.
 * Drawing depends on an active window; the rest of the pass goes on without it.
 */
#include "CWorld.h"

#include <string>

#include "CAgent.h"
#include "CPhysicsAgent.h"
#include "CSimObject.h"
#include "CWorldWalks.h"
#include "quarvel/QVWorld.h"

using irr::core::rect;
using irr::video::SColor;

namespace {

const SColor kClearColor(0x65646565);

// The kind code and the cast must agree: an object whose code says agent but whose class differs
// yields a null cast and counts as not dead, so the sweep leaves it.
bool IsDeadAgent(CSimObject* p_object) {
  const int n_type = p_object->GetType();
  if (n_type == static_cast<int>(CSimObject::TYPE_AGENT)) {
    CAgent* p_agent = dynamic_cast<CAgent*>(p_object);
    return p_agent && p_agent->IsDead();
  }
  if (n_type == static_cast<int>(CSimObject::TYPE_PHYSICSAGENT)) {
    CPhysicsAgent* p_agent = dynamic_cast<CPhysicsAgent*>(p_object);
    return p_agent && p_agent->IsDead();
  }
  return false;
}

}  // namespace

void CWorld::Run() {
  if (!m_pDevice) {
    std::fprintf(stderr, "CWorld::Run: the world runner is not initialised.\n");
    return;
  }
  irr::ITimer* p_timer = m_pDevice->getTimer();
  irr::u32 n_previous = p_timer->getTime();
  int n_last_fps = 0;
  // Closing the window does not end the loop: only a stop request does.
  while (!m_bStop) {
    FinishParkedRemovals();
    if (m_pPassHook && !m_pPassHook()) {
      Stop();
      break;
    }
    m_pDevice->run();
    const irr::u32 n_now = p_timer->getTime();
    // Milliseconds to seconds. The unsigned difference survives the timer's wrap at 32 bits: from
    // 4294967290 to 10 it gives 16, so 0.016.
    m_dElapsedTime = static_cast<irr::u32>(n_now - n_previous) / 1000.0;
    n_previous = n_now;

    m_pQVWorld->UpdateTime();
    m_pQVWorld->Scheduler();
    m_pQVWorld->ProcessAgents();

    if (IsWindowActive()) DrawFrame(n_last_fps);
    if (m_bUsePhysics && m_World) PhysicsStep();
    UpdateObjects();
    SweepDeadAgents();
  }
  DestroyWorld();
}

void CWorld::OnBeforeRender() {
  CallHooks([](CSimObject* p_object) { p_object->OnBeforeRender(); });
}

void CWorld::UpdateObjects() {
  CallHooks([](CSimObject* p_object) { p_object->OnObjectUpdate(); });
}

void CWorld::DrawBoundingBoxes() {
  WalkObjects([](CSimObject* p_object) { p_object->DrawBoundingBox(); });
}

void CWorld::DrawExperimentInfo() {
  // Without a loaded font there is nothing to write with.
  if (!m_pFont) return;
  struct Line {
    std::string str_text;
    rect<irr::s32> c_rect;
    SColor c_color;
  };
  const Line lines[] = {
      {"Quarvel - Driftlings World", rect<irr::s32>(10, 10, 300, 30), SColor(0xFFFFFFFF)},
      {"(use arrow keys and mouse to navigate world)", rect<irr::s32>(10, 30, 300, 50),
       SColor(0xFFFFFFFF)},
      {"Time: " + Double2String(m_pQVWorld->GetTime()), rect<irr::s32>(10, 50, 300, 70),
       SColor(0xFF32FFFF)},
      {"Average energy collected per agent: " + Double2String(m_dAverageEnergy),
       rect<irr::s32>(10, 70, 300, 90), SColor(0xFFFF3232)},
      {"Average reproductions per agent: " + Double2String(m_dAverageReproductions),
       rect<irr::s32>(10, 90, 300, 1100), SColor(0xFF32FF32)},
  };
  for (const Line& line : lines) {
    wchar_t* p_text = String2wchar(line.str_text);
    m_pFont->draw(p_text, line.c_rect, line.c_color, false, false, nullptr);
    delete[] p_text;
  }
}

void CWorld::DrawFrame(int& n_last_fps) {
  // The hooks run before the scene is drawn, so what they move shows in this very frame.
  OnBeforeRender();
  m_pDriver->beginScene(true, true, kClearColor);
  if (m_bDrawGraphics) {
    m_pSmgr->drawAll();
    if (m_bDrawBoundingBox) DrawBoundingBoxes();
  }
  m_pGuiEnv->drawAll();
  if (m_bDrawInfo) DrawExperimentInfo();
  m_pDriver->endScene();

  const int n_fps = m_pDriver->getFPS();
  // n_last_fps lives in Run and starts at 0, so the caption is first written once the driver
  // reports a nonzero rate, and after that only on a change.
  if (n_fps != n_last_fps) {
    std::wstring str_caption = L"Quarvel Vivarion [";
    str_caption += m_pDriver->getName();
    str_caption += L"] FPS:";
    str_caption += std::to_wstring(n_fps);
    SetCaption(str_caption);
    n_last_fps = n_fps;
  }
}

void CWorld::SweepDeadAgents() {
  WalkObjects([](CSimObject* p_object) {
    // The registry entry goes at once, but while the walk's visit to the object is open, its
    // destruction waits for that visit to end.
    if (IsDeadAgent(p_object)) RemoveObject(p_object);
  });
}

bool CWorld::IsWindowActive() {
  return m_bForceWindowActive || m_pDevice->isWindowActive();
}

void CWorld::SetCaption(const std::wstring& str_caption) {
  m_strCaption = str_caption;
  m_pDevice->setWindowCaption(str_caption.c_str());
}
