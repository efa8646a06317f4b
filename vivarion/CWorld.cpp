/*
 * Sets up and tears down the one simulated world and holds its settings, all in static members, so
 * the whole program shares them. Many setters only store a value; Init reads those for physics,
 * window and sky box, builds the ODE world first, then the Irrlicht window and scene, then
 * configures the engine world and seeds its random numbers. Changes to labels and lighting reach
 * existing objects through WalkObjects. DestroyWorld makes objects forget their physics handles
 * before the physics world goes.
 */
#include "CWorld.h"

#include <cstdio>
#include <cwchar>
#include <string>

#include "CEventHandler.h"
#include "CPhysicsObject.h"
#include "CSimObject.h"
#include "CWorldWalks.h"
#include "StartSeed.h"
#include "quarvel/QVWorld.h"
#include "quarvel/qvlifetime.h"
#include "quarvel/qvoutput.h"
#include "quarvel/qvrandom.h"

irr::IrrlichtDevice* CWorld::m_pDevice = nullptr;
irr::video::IVideoDriver* CWorld::m_pDriver = nullptr;
irr::scene::ISceneManager* CWorld::m_pSmgr = nullptr;
irr::gui::IGUIEnvironment* CWorld::m_pGuiEnv = nullptr;
double CWorld::m_fGravity = 0.0;
bool CWorld::m_bDrawBoundingBox = false;
dWorldID CWorld::m_World = nullptr;
dSpaceID CWorld::m_Space = nullptr;
dJointGroupID CWorld::m_JointGroup = nullptr;
quarvel::QVWorld* CWorld::m_pQVWorld = nullptr;
CObjectList CWorld::m_cObjList;
bool CWorld::m_bUsePhysics = true;
double CWorld::m_dElapsedTime = 0.0;
int CWorld::m_nWindowWidth = 800;
int CWorld::m_nWindowHeight = 600;
bool CWorld::m_bFullScreen = false;
bool CWorld::m_bUseSkyBox = false;
std::string CWorld::m_strSkyBoxUp;
std::string CWorld::m_strSkyBoxDown;
std::string CWorld::m_strSkyBoxLeft;
std::string CWorld::m_strSkyBoxRight;
std::string CWorld::m_strSkyBoxFront;
std::string CWorld::m_strSkyBoxBack;
irr::gui::IGUIFont* CWorld::m_pFont = nullptr;
bool CWorld::m_bDrawGraphics = true;
bool CWorld::m_bDrawInfo = false;
bool CWorld::m_bDrawFeatureLabels = true;
bool CWorld::m_bLighting = true;
bool CWorld::m_bStop = false;
double CWorld::m_dTimeStep = 1.0;
std::vector<irr::scene::IAnimatedMesh*> CWorld::m_MeshVector;
std::vector<irr::video::ITexture*> CWorld::m_TextureVector;
double CWorld::m_dAverageEnergy = 0.0;
double CWorld::m_dAverageReproductions = 0.0;

irr::video::E_DRIVER_TYPE CWorld::m_eDriverType = irr::video::EDT_OPENGL;
bool CWorld::m_bForceWindowActive = false;
std::wstring CWorld::m_strCaption;
bool (*CWorld::m_pPassHook)() = nullptr;
std::function<void(const std::string&)> CWorld::m_BeforeLoad;
std::vector<CWorld::Visit> CWorld::m_Visits;
std::vector<CSimObject*> CWorld::m_ParkedRemovals;
std::uint64_t CWorld::m_nRegistryRevision = 0;
std::vector<CPhysicsObject*> CWorld::m_PhysicalObjects;
// Starts at the largest value, unlike m_nRegistryRevision at 0, so the still empty list does not
// appear to match the registry.
std::uint64_t CWorld::m_nPhysicalObjectsRevision = ~std::uint64_t(0);


void CWorld::Init() {
  if (m_pDevice) {
    std::fprintf(stderr, "CWorld::Init: the world runner is already initialised.\n");
    return;
  }
  if (m_bUsePhysics) {
    dInitODE2(0);
    m_World = dWorldCreate();
    m_Space = dSimpleSpaceCreate(nullptr);
    m_JointGroup = dJointGroupCreate(0);
    // Gravity acts along Y and its sign is passed on as given, so -9.8 pulls towards negative Y.
    dWorldSetGravity(m_World, 0, m_fGravity, 0);
    dWorldSetCFM(m_World, 0);
    // Bodies made later in this world take this as their default: one that comes to rest is put to
    // sleep until something wakes it.
    dWorldSetAutoDisableFlag(m_World, 1);
    // Caps the speed at which overlaps are pushed apart: at 0.1, a depth of 0.5 takes about 5 time
    // units instead of flinging the bodies away.
    dWorldSetContactMaxCorrectingVel(m_World, 0.1);
    dWorldSetContactSurfaceLayer(m_World, 0.001);
  }

  irr::SIrrlichtCreationParameters params;
  params.DriverType = m_eDriverType;
  params.WindowSize = irr::core::dimension2d<irr::u32>(
      static_cast<irr::u32>(m_nWindowWidth), static_cast<irr::u32>(m_nWindowHeight));
  params.Bits = 16;
  params.Fullscreen = m_bFullScreen;
  params.Stencilbuffer = false;
  params.Vsync = false;
  params.EventReceiver = nullptr;
  // The engine's own log would go to standard output, which carries only
  // the library's lines.
  params.LoggingLevel = irr::ELL_NONE;
  m_pDevice = irr::createDeviceEx(params);
  if (!m_pDevice) {
    std::fprintf(stderr,
                 "CWorld::Init: cannot create the %dx%d window (no display?); "
                 "the world is not initialised.\n",
                 m_nWindowWidth, m_nWindowHeight);
    // The physics world was made before the window, so it is undone here; the device is still
    // null, and Init may be called again.
    DestroyPhysicsWorld();
    return;
  }

  SetCaption(L"Quarvel Vivarion");
  // These three belong to the device: they are borrowed without taking a reference and must not be
  // dropped here.
  m_pDriver = m_pDevice->getVideoDriver();
  m_pSmgr = m_pDevice->getSceneManager();
  m_pGuiEnv = m_pDevice->getGUIEnvironment();

  // The engine's move speed is per millisecond: 0.5 is 500 units a second.
  m_pSmgr->addCameraSceneNodeFPS(nullptr, 100.0f, 0.5f, -1, nullptr, 0, false);
  // The scene manager hands its own ambient light to the driver at every
  // drawAll: it must be white too, or the driver's is reset to black.
  m_pDriver->setAmbientLight(irr::video::SColorf(1.0f, 1.0f, 1.0f, 1.0f));
  m_pSmgr->setAmbientLight(irr::video::SColorf(1.0f, 1.0f, 1.0f, 1.0f));

  if (m_bUseSkyBox) {
    // The flag holds for all textures the driver makes from now on, so it is switched back after
    // the six faces; otherwise later textures would have no mip maps.
    m_pDriver->setTextureCreationFlag(irr::video::ETCF_CREATE_MIP_MAPS, false);
    irr::video::ITexture* p_back = LoadSkyBoxFace(m_strSkyBoxBack);
    irr::video::ITexture* p_front = LoadSkyBoxFace(m_strSkyBoxFront);
    irr::video::ITexture* p_right = LoadSkyBoxFace(m_strSkyBoxRight);
    irr::video::ITexture* p_left = LoadSkyBoxFace(m_strSkyBoxLeft);
    irr::video::ITexture* p_down = LoadSkyBoxFace(m_strSkyBoxDown);
    irr::video::ITexture* p_up = LoadSkyBoxFace(m_strSkyBoxUp);
    // Irrlicht takes top, bottom, left, right, front, back, not the loading order above. All six
    // share one type, so the compiler would not notice a swap.
    m_pSmgr->addSkyBoxSceneNode(p_up, p_down, p_left, p_right, p_front, p_back,
                                nullptr, -1);
    m_pDriver->setTextureCreationFlag(irr::video::ETCF_CREATE_MIP_MAPS, true);
  }

  m_pQVWorld = quarvel::QVWorld::GetInstance();
  m_pQVWorld->SetRealTime(false);
  m_pQVWorld->SetComputacionalTimeDelta(m_dTimeStep);

  const unsigned int n_seed = ChooseStartSeed();
  // The seed is unsigned but printed as signed: 4294967295 shows as -1. The flush puts the line
  // out at once.
  quarvel::QVPrintf("seed: %d\n", static_cast<int>(n_seed));
  quarvel::QVFlush();
  quarvel::QVSRand(n_seed);
}

CWorld::~CWorld() { quarvel::QVNotifyDestroyed(this); }
void CWorld::Stop() { m_bStop = true; }
void CWorld::SetPassHook(bool (*p_hook)()) { m_pPassHook = p_hook; }

void CWorld::DestroyWorld() {
  // Inside a walk the parked objects may still be in use, so they are kept; their handles are
  // cleared below instead.
  if (m_Visits.empty()) FinishParkedRemovals();
  // Shapes and bodies go with the space and the world: the objects, which
  // stay with the script, and those still to be destroyed must not keep
  // their handles.
  auto forget_handles = [](CSimObject* p_object) {
    if (CPhysicsObject* p_physical = p_object->m_pPhysical) p_physical->ForgetPhysicsHandles();
  };
  for (auto& entry : m_cObjList) forget_handles(entry.second);
  // Objects a walk is visiting may have left the registry already, so the loop above could miss
  // them.
  for (const Visit& visit : m_Visits)
    if (visit.p_object) forget_handles(visit.p_object);
  for (CSimObject* p_object : m_ParkedRemovals) forget_handles(p_object);
  // Drops only the entries, without deleting the objects. The new revision marks lists built from
  // the registry as out of date.
  m_cObjList.clear();
  ++m_nRegistryRevision;
  DestroyPhysicsWorld();
}

void CWorld::SetEventHandler(CEventHandler* p_handler) {
  if (m_pDevice) m_pDevice->setEventReceiver(p_handler);
}

// The device keeps a bare pointer, so a handler must be forgotten before it is deleted. If another
// has since replaced it, the current one stays attached.
void CWorld::ForgetEventHandler(CEventHandler* p_handler) {
  if (m_pDevice && m_pDevice->getEventReceiver() == p_handler) m_pDevice->setEventReceiver(nullptr);
}

void CWorld::SetWindowSize(int n_width, int n_height) {
  // Both sides are tested before either is stored, so a refused height does not leave a new width
  // with the old height.
  if (!WINDOW_SIDE_RANGE.Admit(n_width, "CWorld::SetWindowSize") ||
      !WINDOW_SIDE_RANGE.Admit(n_height, "CWorld::SetWindowSize"))
    return;
  m_nWindowWidth = n_width;
  m_nWindowHeight = n_height;
}

void CWorld::SetFullScreen(bool b_full_screen) { m_bFullScreen = b_full_screen; }
void CWorld::SetUsePhysics(bool b_use_physics) { m_bUsePhysics = b_use_physics; }

void CWorld::SetGravity(double d_gravity) {
  if (GRAVITY_RANGE.Admit(d_gravity, "CWorld::SetGravity")) m_fGravity = d_gravity;
}

void CWorld::SetSkyBox(const std::string& str_up, const std::string& str_down,
                       const std::string& str_left, const std::string& str_right,
                       const std::string& str_front, const std::string& str_back) {
  m_strSkyBoxUp = str_up;
  m_strSkyBoxDown = str_down;
  m_strSkyBoxLeft = str_left;
  m_strSkyBoxRight = str_right;
  m_strSkyBoxFront = str_front;
  m_strSkyBoxBack = str_back;
  m_bUseSkyBox = true;
}

void CWorld::SetTimeStep(double d_step) {
  if (!TIME_STEP_RANGE.Admit(d_step, "CWorld::SetTimeStep")) return;
  m_dTimeStep = d_step;
  if (m_pQVWorld) m_pQVWorld->SetComputacionalTimeDelta(d_step);
}

void CWorld::SetDrawGraphics(bool b_draw_graphics) { m_bDrawGraphics = b_draw_graphics; }
void CWorld::SetDrawInfo(bool b_draw_info) { m_bDrawInfo = b_draw_info; }

void CWorld::SetDrawBoundingBox(bool b_draw_bounding_box) {
  m_bDrawBoundingBox = b_draw_bounding_box;
}

bool CWorld::GetDrawGraphics() { return m_bDrawGraphics; }
bool CWorld::GetDrawInfo() { return m_bDrawInfo; }
bool CWorld::GetDrawFeatureLabels() { return m_bDrawFeatureLabels; }
bool CWorld::GetLighting() { return m_bLighting; }

void CWorld::SetDrawFeatureLabels(bool b_draw_labels) {
  m_bDrawFeatureLabels = b_draw_labels;
  if (b_draw_labels)
    CreateFeatureLabels();
  else
    RemoveFeatureLabels();
}

void CWorld::SetLighting(bool b_lighting) {
  m_bLighting = b_lighting;
  WalkObjects([b_lighting](CSimObject* p_object) {
    irr::scene::IAnimatedMeshSceneNode* p_node = p_object->GetNode();
    if (!p_node) return;
    // A node can have several materials, one per mesh buffer, so setting just the first would
    // leave the other parts as they were.
    for (irr::u32 i = 0; i < p_node->getMaterialCount(); ++i)
      p_node->getMaterial(i).Lighting = b_lighting;
  });
}

void CWorld::CreateFeatureLabels() {
  WalkObjects([](CSimObject* p_object) { p_object->CreateFeatureLabels(); });
}

void CWorld::RemoveFeatureLabels() {
  WalkObjects([](CSimObject* p_object) { p_object->RemoveFeatureLabels(); });
}

void CWorld::SetAverageEnergy(double d_value) { m_dAverageEnergy = d_value; }
void CWorld::SetAverageReproductions(double d_value) { m_dAverageReproductions = d_value; }
double CWorld::GetElapsedTime() { return m_dElapsedTime; }
quarvel::QVTime CWorld::GetTime() { return quarvel::QVWorld::GetInstance()->GetTime(); }
quarvel::QVWorld* CWorld::GetQVWorld() { return m_pQVWorld; }
dWorldID CWorld::GetWorld() { return m_World; }
dSpaceID CWorld::GetSpace() { return m_Space; }
dJointGroupID CWorld::GetJointGroup() { return m_JointGroup; }
irr::scene::ISceneManager* CWorld::GetSceneManager() { return m_pSmgr; }
irr::video::IVideoDriver* CWorld::GetDriver() { return m_pDriver; }

void CWorld::PrintMessage(const std::string& str_message) {
  quarvel::QVPuts(str_message.c_str());
  quarvel::QVFlush();
}

// The caller owns the array and must release it with delete[]. In a UTF-8 locale the bytes 61 C3
// A9 take two rounds, using 1 and then 2 bytes, and give two wide characters plus the terminator
// in an array of 4.
wchar_t* CWorld::String2wchar(const std::string& str_string) {
  // Each multibyte character takes at least one byte, so length + 1 wide
  // characters always hold the text and its terminator. A byte the locale
  // cannot decode stands for itself instead of ending the conversion.
  const size_t n_length = str_string.size();
  wchar_t* p_wide = new wchar_t[n_length + 1];
  const char* p_in = str_string.data();
  size_t n_left = n_length;
  size_t n_out = 0;
  std::mbstate_t state = std::mbstate_t();
  while (n_left > 0) {
    wchar_t c_wide = 0;
    size_t n_used = std::mbrtowc(&c_wide, p_in, n_left, &state);
    if (n_used == static_cast<size_t>(-1) || n_used == static_cast<size_t>(-2)) {
      c_wide = static_cast<wchar_t>(static_cast<unsigned char>(*p_in));
      n_used = 1;
      // After a failed or half-read character the state cannot be used further, so it starts
      // afresh. In UTF-8 a lone byte E9 thus becomes the wide character E9, and the next byte is
      // tried on its own.
      state = std::mbstate_t();
    } else if (n_used == 0) {
      // mbrtowc reports 0 for a zero byte; without this n_left would not shrink and the loop would
      // never end.
      n_used = 1;  // an embedded zero byte
    }
    p_wide[n_out++] = c_wide;
    p_in += n_used;
    n_left -= n_used;
  }
  p_wide[n_out] = L'\0';
  return p_wide;
}

std::string CWorld::Double2String(double d_value) {
  // The first call only measures: 1.5 gives "1.5000", so 6. The second writes those characters and
  // puts its terminator over the string's own. Measuring first lets a value as long as 1e300 fit
  // too.
  const int n_size = std::snprintf(nullptr, 0, "%.4f", d_value);
  std::string str_text(static_cast<size_t>(n_size > 0 ? n_size : 0), '\0');
  std::snprintf(&str_text[0], str_text.size() + 1, "%.4f", d_value);
  return str_text;
}

void CWorld::TestSeam::SetDriverType(irr::video::E_DRIVER_TYPE e_driver) {
  // Init reads this when it makes the device, so it must be set earlier.
  m_eDriverType = e_driver;
}

void CWorld::TestSeam::SetWindowActive(bool b_active) { m_bForceWindowActive = b_active; }
irr::IrrlichtDevice* CWorld::TestSeam::GetDevice() { return m_pDevice; }
std::wstring CWorld::TestSeam::GetCaption() { return m_strCaption; }
// The qualifier is needed: a plain PhysicsStep() would find this very method and call itself
// without end.
void CWorld::TestSeam::PhysicsStep() { CWorld::PhysicsStep(); }

void CWorld::TestSeam::SetBeforeLoad(std::function<void(const std::string&)> before_load) {
  m_BeforeLoad = std::move(before_load);
}
