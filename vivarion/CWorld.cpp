#include "CWorld.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <iterator>
#include <string>
#include <typeinfo>

#include "CAgent.h"
#include "CCheckedFileArchive.h"
#include "CCheckedFiles.h"
#include "CEventHandler.h"
#include "CIsolatedMeshLoader.h"
#include "CPhysicsAgent.h"
#include "CPhysicsObject.h"
#include "CPhysicsThing.h"
#include "CResourceCheck.h"
#include "CSimObject.h"
#include "StartSeed.h"
#include "quarvel/QVObject.h"
#include "quarvel/QVWorld.h"
#include "quarvel/qvlifetime.h"
#include "quarvel/qvoutput.h"
#include "quarvel/qvrandom.h"

using irr::core::rect;
using irr::video::SColor;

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
std::uint64_t CWorld::m_nPhysicalObjectsRevision = ~std::uint64_t(0);

namespace {

const SColor kClearColor(0x65646565);

bool IsPhysicalKind(int n_type) {
  return n_type == static_cast<int>(CSimObject::TYPE_PHYSICSOBJECT) ||
         n_type == static_cast<int>(CSimObject::TYPE_PHYSICSAGENT) ||
         n_type == static_cast<int>(CSimObject::TYPE_PHYSICSTHING);
}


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

void NearCollisionThunk(void* p_data, dGeomID n_o1, dGeomID n_o2) {
  CWorld::NearCollisionCallback(p_data, n_o1, n_o2);
}

}  // namespace

// The kind code decides; the object's own physical self (a cast's answer)
// guards against a code set by hand on an object of another class.
CPhysicsObject* CWorld::AsPhysical(CSimObject* p_object) {
  if (!IsPhysicalKind(p_object->GetType())) return nullptr;
  return p_object->m_pPhysical;
}

// Visits every registered object in ascending identifier order. The visitor
// may add or remove objects on the way: objects added behind the current one
// are visited, removed ones never reached.
template <typename Visitor>
void CWorld::WalkObjects(Visitor visit) {
  WalkObjectsFrom(m_cObjList.begin(), visit);
}

template <typename Visitor>
void CWorld::WalkObjectsFrom(CObjectList::iterator it, Visitor& visit) {
  while (it != m_cObjList.end()) {
    const int n_id = it->first;
    const std::uint64_t n_revision = m_nRegistryRevision;
    visit(it->second);
    // Unless the registry changed meanwhile the iterator is still good.
    it = m_nRegistryRevision == n_revision ? std::next(it) : m_cObjList.upper_bound(n_id);
  }
}

// The same walk over the physical objects only, read from an array while
// the registry stays as it is.
template <typename Visitor>
void CWorld::WalkPhysicalObjects(Visitor visit) {
  if (m_nPhysicalObjectsRevision != m_nRegistryRevision) {
    m_PhysicalObjects.clear();
    for (const auto& entry : m_cObjList)
      if (entry.second->m_pPhysical) m_PhysicalObjects.push_back(entry.second->m_pPhysical);
    m_nPhysicalObjectsRevision = m_nRegistryRevision;
  }
  const std::uint64_t n_revision = m_nRegistryRevision;
  for (size_t i = 0; i < m_PhysicalObjects.size(); ++i) {
    CPhysicsObject* p_object = m_PhysicalObjects[i];
    const int n_id = p_object->GetID();
    if (IsPhysicalKind(p_object->GetType())) visit(p_object);
    if (m_nRegistryRevision != n_revision) {
      // A hook changed the registry: the rest goes by the map.
      auto rest = [&visit](CSimObject* p_next) {
        if (CPhysicsObject* p_physical = AsPhysical(p_next)) visit(p_physical);
      };
      WalkObjectsFrom(m_cObjList.upper_bound(n_id), rest);
      return;
    }
  }
}

// Keeps an object alive while a walk calls its hooks: a removal meanwhile
// erases its entry but leaves its destruction to Close. A scope left by an
// exception parks that destruction instead, since it runs hooks itself.
class CWorld::VisitScope {
 public:
  explicit VisitScope(CSimObject* p_object, bool b_removal = false)
      : m_nDepth(m_Visits.size()) {
    m_Visits.push_back({p_object, b_removal, false});
  }
  ~VisitScope() {
    if (m_bOpen) {
      CSimObject* p_removed = Pop();
      if (p_removed) m_ParkedRemovals.push_back(p_removed);
    }
  }
  VisitScope(const VisitScope&) = delete;
  VisitScope& operator=(const VisitScope&) = delete;

  // The object was removed or destroyed meanwhile: the walk leaves it.
  bool Left() const {
    const Visit& visit = m_Visits[m_nDepth];
    return !visit.p_object || visit.b_removed;
  }
  void Close() {
    CSimObject* p_removed = Pop();
    if (p_removed) DestroyRemoved(p_removed);
  }

 private:
  // Ends the visit; answers the object if it is now to be destroyed.
  CSimObject* Pop() {
    m_bOpen = false;
    const Visit visit = m_Visits.back();
    m_Visits.pop_back();
    if (!visit.p_object || !visit.b_removed || visit.b_removal) return nullptr;
    // An outer visit of the same object, marked too, destroys it later.
    return IsVisited(visit.p_object) ? nullptr : visit.p_object;
  }

  size_t m_nDepth;
  bool m_bOpen = true;
};

// Calls a hook of every registered object, in a visit each.
template <typename Hook>
void CWorld::CallHooks(Hook hook) {
  WalkObjects([&hook](CSimObject* p_object) {
    VisitScope scope(p_object);
    hook(p_object);
    scope.Close();
  });
}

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
    dWorldSetGravity(m_World, 0, m_fGravity, 0);
    dWorldSetCFM(m_World, 0);
    dWorldSetAutoDisableFlag(m_World, 1);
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
    DestroyPhysicsWorld();
    return;
  }

  SetCaption(L"Quarvel Vivarion");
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
    m_pDriver->setTextureCreationFlag(irr::video::ETCF_CREATE_MIP_MAPS, false);
    irr::video::ITexture* p_back = LoadSkyBoxFace(m_strSkyBoxBack);
    irr::video::ITexture* p_front = LoadSkyBoxFace(m_strSkyBoxFront);
    irr::video::ITexture* p_right = LoadSkyBoxFace(m_strSkyBoxRight);
    irr::video::ITexture* p_left = LoadSkyBoxFace(m_strSkyBoxLeft);
    irr::video::ITexture* p_down = LoadSkyBoxFace(m_strSkyBoxDown);
    irr::video::ITexture* p_up = LoadSkyBoxFace(m_strSkyBoxUp);
    m_pSmgr->addSkyBoxSceneNode(p_up, p_down, p_left, p_right, p_front, p_back,
                                nullptr, -1);
    m_pDriver->setTextureCreationFlag(irr::video::ETCF_CREATE_MIP_MAPS, true);
  }

  m_pQVWorld = quarvel::QVWorld::GetInstance();
  m_pQVWorld->SetRealTime(false);
  m_pQVWorld->SetComputacionalTimeDelta(m_dTimeStep);

  const unsigned int n_seed = ChooseStartSeed();
  quarvel::QVPrintf("seed: %d\n", static_cast<int>(n_seed));
  quarvel::QVFlush();
  quarvel::QVSRand(n_seed);
}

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

CWorld::~CWorld() { quarvel::QVNotifyDestroyed(this); }

void CWorld::Stop() { m_bStop = true; }

void CWorld::SetPassHook(bool (*p_hook)()) { m_pPassHook = p_hook; }

void CWorld::DestroyWorld() {
  if (m_Visits.empty()) FinishParkedRemovals();
  // Shapes and bodies go with the space and the world: the objects, which
  // stay with the script, and those still to be destroyed must not keep
  // their handles.
  auto forget_handles = [](CSimObject* p_object) {
    if (CPhysicsObject* p_physical = p_object->m_pPhysical) p_physical->ForgetPhysicsHandles();
  };
  for (auto& entry : m_cObjList) forget_handles(entry.second);
  for (const Visit& visit : m_Visits)
    if (visit.p_object) forget_handles(visit.p_object);
  for (CSimObject* p_object : m_ParkedRemovals) forget_handles(p_object);
  m_cObjList.clear();
  ++m_nRegistryRevision;
  DestroyPhysicsWorld();
}

void CWorld::DestroyPhysicsWorld() {
  if (!m_World) return;
  dJointGroupDestroy(m_JointGroup);
  dSpaceDestroy(m_Space);
  dWorldDestroy(m_World);
  dCloseODE();
  m_JointGroup = nullptr;
  m_Space = nullptr;
  m_World = nullptr;
}

void CWorld::AddObject(CSimObject* p_object) {
  if (!p_object) return;
  if (m_cObjList.emplace(p_object->GetID(), p_object).second) ++m_nRegistryRevision;
}

CSimObject* CWorld::GetObject(int n_id) {
  auto it = m_cObjList.find(n_id);
  return it == m_cObjList.end() ? nullptr : it->second;
}

void CWorld::RemoveObject(int n_id) {
  auto it = m_cObjList.find(n_id);
  if (it == m_cObjList.end()) {
    quarvel::QVPuts("Error removing object.");
    quarvel::QVFlush();
    return;
  }
  CSimObject* p_object = it->second;
  EraseEntry(it);
  RemoveObject(p_object);
}

void CWorld::ForgetObject(CSimObject* p_object) {
  auto it = m_cObjList.find(p_object->GetID());
  if (it != m_cObjList.end() && it->second == p_object) EraseEntry(it);
}

void CWorld::RemoveObject(CSimObject* p_object) {
  if (!p_object) return;
  ForgetObject(p_object);
  bool b_visited = false;
  for (Visit& visit : m_Visits) {
    if (visit.p_object != p_object) continue;
    if (visit.b_removal) return;  // already on its way out
    visit.b_removed = true;
    b_visited = true;
  }
  if (b_visited) return;  // destroyed once the walk has left it
  auto parked = std::find(m_ParkedRemovals.begin(), m_ParkedRemovals.end(), p_object);
  if (parked != m_ParkedRemovals.end()) m_ParkedRemovals.erase(parked);
  DestroyRemoved(p_object);
}

bool CWorld::IsVisited(const CSimObject* p_object) {
  for (const Visit& visit : m_Visits)
    if (visit.p_object == p_object) return true;
  return false;
}

void CWorld::DestroyRemoved(CSimObject* p_object) {
  // A removal asked for by its own hooks is the one already running.
  VisitScope scope(p_object, true);
  p_object->Destroy();
  scope.Close();
  // The destructor takes the engine object with it.
  delete p_object;
}

void CWorld::FinishParkedRemovals() {
  while (!m_ParkedRemovals.empty()) {
    CSimObject* p_object = m_ParkedRemovals.back();
    m_ParkedRemovals.pop_back();
    DestroyRemoved(p_object);
  }
}

void CWorld::EraseEntry(CObjectList::iterator it) {
  m_cObjList.erase(it);
  ++m_nRegistryRevision;
}

void CWorld::ObjectDestroyed(CSimObject* p_object) {
  ForgetObject(p_object);
  for (Visit& visit : m_Visits)
    if (visit.p_object == p_object) visit.p_object = nullptr;
  m_ParkedRemovals.erase(
      std::remove(m_ParkedRemovals.begin(), m_ParkedRemovals.end(), p_object),
      m_ParkedRemovals.end());
}

void CWorld::SetEventHandler(CEventHandler* p_handler) {
  if (m_pDevice) m_pDevice->setEventReceiver(p_handler);
}

void CWorld::ForgetEventHandler(CEventHandler* p_handler) {
  if (m_pDevice && m_pDevice->getEventReceiver() == p_handler) m_pDevice->setEventReceiver(nullptr);
}

void CWorld::SetWindowSize(int n_width, int n_height) {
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

void CWorld::SetFont(const std::string& str_font_file) {
  if (!m_pGuiEnv) return;
  // As for a file the engine cannot read, a refused one leaves no font.
  m_pFont = LoadChecked<irr::gui::IGUIFont>(
      CResourceCheck::FONT, str_font_file, "CWorld::SetFont", "no font is loaded",
      [](const std::string& str_file, CCheckedFiles&, std::string&) { return m_pGuiEnv->getFont(str_file.c_str()); });
}

irr::gui::IGUIFont* CWorld::GetFont() { return m_pFont; }

int CWorld::AddMesh(const std::string& str_mesh_file) {
  if (!m_pSmgr) return -1;
  // A cached mesh is not read again, so there is nothing to check.
  irr::scene::IAnimatedMesh* p_mesh =
      m_pSmgr->getMeshCache()->isMeshLoaded(str_mesh_file.c_str())
          ? m_pSmgr->getMesh(str_mesh_file.c_str())
          : LoadChecked<irr::scene::IAnimatedMesh>(CResourceCheck::MESH, str_mesh_file, "CWorld::AddMesh",
                                                   "no mesh is loaded", LoadMeshFile);
  if (!p_mesh) return -1;
  m_MeshVector.push_back(p_mesh);
  return static_cast<int>(m_MeshVector.size()) - 1;
}

int CWorld::AddTexture(const std::string& str_texture_file) {
  if (!m_pDriver) return -1;
  irr::video::ITexture* p_texture = LoadTexture(str_texture_file, "CWorld::AddTexture", "no texture is loaded");
  if (!p_texture) return -1;
  m_TextureVector.push_back(p_texture);
  return static_cast<int>(m_TextureVector.size()) - 1;
}

template <typename Resource, typename Load>
Resource* CWorld::LoadChecked(CResourceCheck::EKind e_kind, const std::string& str_file, const char* p_where,
                              const char* p_outcome, Load load) {
  CCheckedFiles files;
  std::string str_why = CResourceCheck::Check(e_kind, str_file, files);
  if (!str_why.empty()) {
    CResourceCheck::Report(p_where, "refusing", str_file, str_why, p_outcome);
    return nullptr;
  }
  // The engine reads what was checked, never the file again; a name the
  // check found no file for can still come from the engine's caches.
  if (m_BeforeLoad) m_BeforeLoad(str_file);
  Resource* p_loaded = nullptr;
  {
    CCheckedFileArchive archive(m_pDevice->getFileSystem(), files);
    p_loaded = load(str_file, files, str_why);
  }
  if (!p_loaded && !str_why.empty())
    CResourceCheck::Report(p_where, "refusing", str_file, str_why, p_outcome);
  else if (!p_loaded)
    CResourceCheck::Report(p_where, "cannot load", str_file, CResourceCheck::WhyNotLoaded(str_file, files),
                           p_outcome);
  return p_loaded;
}

irr::scene::IAnimatedMesh* CWorld::LoadMeshFile(const std::string& str_file, CCheckedFiles& files,
                                                std::string& str_why) {
  const std::string* p_bytes = files.Find(str_file);
  if (!p_bytes) return nullptr;  // no file, and not in the cache either
  if (!CIsolatedMeshLoader::IsIsolatedFormat(str_file)) return m_pSmgr->getMesh(str_file.c_str());
  // The textures the mesh names are checked and loaded here, as those of
  // an OBJ's material file are.
  auto load_texture = [&files](const std::string& str_name, std::string& str_refused) -> irr::video::ITexture* {
    // A name that is no readable file gives no texture, as the engine's
    // own attempt would.
    std::string str_unread;
    if (!files.Read(str_name, str_unread)) return nullptr;
    const std::string str_texture_why = CResourceCheck::Check(CResourceCheck::IMAGE, str_name, files);
    if (!str_texture_why.empty()) {
      str_refused = "its texture '" + str_name + "': " + str_texture_why;
      return nullptr;
    }
    return m_pDriver->getTexture(str_name.c_str());
  };
  irr::scene::IAnimatedMesh* p_mesh = CIsolatedMeshLoader::Load(m_pSmgr, str_file, *p_bytes, load_texture, str_why);
  if (!p_mesh) return nullptr;
  // Cached under the script's name, as loading by name caches it.
  m_pSmgr->getMeshCache()->addMesh(str_file.c_str(), p_mesh);
  p_mesh->drop();
  return p_mesh;
}

irr::video::ITexture* CWorld::LoadTexture(const std::string& str_file, const char* p_where,
                                          const char* p_outcome) {
  // A cached texture is not read again, so there is nothing to check.
  if (irr::video::ITexture* p_cached = m_pDriver->findTexture(str_file.c_str())) return p_cached;
  return LoadChecked<irr::video::ITexture>(
      CResourceCheck::IMAGE, str_file, p_where, p_outcome,
      [](const std::string& str_name, CCheckedFiles& files, std::string&) -> irr::video::ITexture* {
        if (!files.Find(str_name)) return nullptr;
        return m_pDriver->getTexture(str_name.c_str());
      });
}

irr::video::ITexture* CWorld::LoadSkyBoxFace(const std::string& str_file) {
  return LoadTexture(str_file, "CWorld::Init: sky box", "that face stays empty");
}

irr::scene::IAnimatedMesh* CWorld::GetMesh(int n_mesh) {
  if (n_mesh < 0 || n_mesh >= static_cast<int>(m_MeshVector.size())) return nullptr;
  return m_MeshVector[static_cast<size_t>(n_mesh)];
}

irr::video::ITexture* CWorld::GetTexture(int n_texture) {
  if (n_texture < 0 || n_texture >= static_cast<int>(m_TextureVector.size()))
    return nullptr;
  return m_TextureVector[static_cast<size_t>(n_texture)];
}

void CWorld::AddLight(double d_x, double d_y, double d_z, double d_red,
                      double d_green, double d_blue, double d_radius) {
  if (!m_pSmgr) return;
  m_pSmgr->addLightSceneNode(
      nullptr,
      irr::core::vector3df(static_cast<float>(d_x), static_cast<float>(d_y),
                           static_cast<float>(d_z)),
      irr::video::SColorf(static_cast<float>(d_red), static_cast<float>(d_green),
                          static_cast<float>(d_blue), 1.0f),
      static_cast<float>(d_radius), -1);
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
      state = std::mbstate_t();
    } else if (n_used == 0) {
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
  const int n_size = std::snprintf(nullptr, 0, "%.4f", d_value);
  std::string str_text(static_cast<size_t>(n_size > 0 ? n_size : 0), '\0');
  std::snprintf(&str_text[0], str_text.size() + 1, "%.4f", d_value);
  return str_text;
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
  if (n_fps != n_last_fps) {
    std::wstring str_caption = L"Quarvel Vivarion [";
    str_caption += m_pDriver->getName();
    str_caption += L"] FPS:";
    str_caption += std::to_wstring(n_fps);
    SetCaption(str_caption);
    n_last_fps = n_fps;
  }
}

void CWorld::PhysicsStep() {
  ApplyImpulses(m_dTimeStep);
  dSpaceCollide(m_Space, nullptr, &NearCollisionThunk);
  dWorldQuickStep(m_World, m_dTimeStep);
  dJointGroupEmpty(m_JointGroup);
  UpdateEntitiesAfterPhysics();
}

void CWorld::SweepDeadAgents() {
  WalkObjects([](CSimObject* p_object) {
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

void CWorld::ApplyImpulses(double d_timestep) {
  WalkPhysicalObjects([d_timestep](CPhysicsObject* p_physical) {
    const double d_linear = p_physical->GetLinearDragConstant();
    if (d_linear > 0)
      p_physical->AddAbsolutLinearImpulse(
          CalculateDragForce(p_physical->GetLinearVelocityX(), d_linear),
          CalculateDragForce(p_physical->GetLinearVelocityY(), d_linear),
          CalculateDragForce(p_physical->GetLinearVelocityZ(), d_linear));
    const double d_angular = p_physical->GetAngularDragConstant();
    if (d_angular > 0)
      p_physical->AddAbsolutAngularImpulse(
          CalculateDragForce(p_physical->GetAngularVelocityX(), d_angular),
          CalculateDragForce(p_physical->GetAngularVelocityY(), d_angular),
          CalculateDragForce(p_physical->GetAngularVelocityZ(), d_angular));
    if (p_physical->m_bImpulsesAdded) p_physical->ProcessImpulses(d_timestep);
  });
}

void CWorld::NearCollisionCallback(void*, dGeomID n_o1, dGeomID n_o2) {
  if (!n_o1 || !n_o2 || !m_World) return;
  dBodyID n_b1 = dGeomGetBody(n_o1);
  dBodyID n_b2 = dGeomGetBody(n_o2);
  if (n_b1 && n_b2 && dAreConnectedExcluding(n_b1, n_b2, dJointTypeContact)) return;

  dContact contacts[MAX_CONTACTS];
  PrepareContacts(contacts);
  const int n_contacts =
      dCollide(n_o1, n_o2, MAX_CONTACTS, &contacts[0].geom, sizeof(dContact));
  for (int i = 0; i < n_contacts; ++i) {
    dJointID n_joint = dJointCreateContact(m_World, m_JointGroup, &contacts[i]);
    dJointAttach(n_joint, n_b1, n_b2);
  }
}

void CWorld::PrepareContacts(dContact (&contacts)[MAX_CONTACTS]) {
  std::memset(contacts, 0, sizeof(contacts));
  for (dContact& contact : contacts) {
    contact.surface.mode = dContactBounce;
    // Frictionless: the contacts only bounce.
    contact.surface.mu = 0;
    contact.surface.bounce = 1.0;
    contact.surface.bounce_vel = 1.0;
  }
}

void CWorld::UpdateEntitiesAfterPhysics() {
  WalkPhysicalObjects([](CPhysicsObject* p_physical) {
    if (!p_physical->IsActive()) return;
    if (p_physical->m_ePoseCopy == CPhysicsObject::PoseCopy::kUndecided)
      p_physical->m_ePoseCopy = IsLibraryClass(p_physical)
                                    ? CPhysicsObject::PoseCopy::kDirect
                                    : CPhysicsObject::PoseCopy::kThroughHooks;
    if (p_physical->m_ePoseCopy == CPhysicsObject::PoseCopy::kDirect) {
      CopyPoseDirectly(p_physical);
    } else {
      VisitScope scope(p_physical);
      const bool b_kept = CopyPoseThroughHooks(p_physical, scope);
      scope.Close();
      if (!b_kept) return;
    }
    CopyVelocities(p_physical);
  });
}

bool CWorld::IsLibraryClass(const CPhysicsObject* p_object) {
  // Exactly one of the library's classes: any subclass, a script's included,
  // may override SetPos or SetRotation and is called as it always was.
  const std::type_info& type = typeid(*p_object);
  return type == typeid(CPhysicsObject) || type == typeid(CPhysicsAgent) ||
         type == typeid(CPhysicsThing);
}

void CWorld::CopyPoseDirectly(CPhysicsObject* p_object) {
  dGeomID n_geom = p_object->m_nGeom;
  if (!n_geom) return;
  const dReal* p_position = dGeomGetPosition(n_geom);
  // A static shape keeps only its matrix, and ODE derives its quaternion
  // from it on every call: the same matrix bits give the same quaternion.
  const bool b_static = !dGeomGetBody(n_geom);
  const dReal* p_matrix = b_static ? dGeomGetRotation(n_geom) : nullptr;
  if (!b_static || !p_object->m_bStaticRotationKept ||
      std::memcmp(p_matrix, p_object->m_LastStaticRotation, sizeof(dMatrix3)) != 0) {
    dQuaternion quaternion;
    dGeomGetQuaternion(n_geom, quaternion);
    // The same bits convert to the same angles: a body at rest (or a static
    // shape) keeps the angles of its last conversion.
    if (!p_object->m_bConverted ||
        std::memcmp(quaternion, p_object->m_LastQuaternion, sizeof(dQuaternion)) != 0) {
      QuaternionToEuler(quaternion, p_object->m_dLastRotationX, p_object->m_dLastRotationY,
                        p_object->m_dLastRotationZ);
      std::memcpy(p_object->m_LastQuaternion, quaternion, sizeof(dQuaternion));
    }
    // The kept matrix must be the one the kept angles came from.
    if (b_static) std::memcpy(p_object->m_LastStaticRotation, p_matrix, sizeof(dMatrix3));
    p_object->m_bStaticRotationKept = b_static;
    p_object->m_bConverted = true;
  }
  // What CSimObject::SetPos and SetRotation, then the kinds' passing on to
  // the engine object, do; the engine object looked up once.
  p_object->m_dX = p_position[0];
  p_object->m_dY = p_position[1];
  p_object->m_dZ = p_position[2];
  p_object->m_dRotationX = p_object->m_dLastRotationX;
  p_object->m_dRotationY = p_object->m_dLastRotationY;
  p_object->m_dRotationZ = p_object->m_dLastRotationZ;
  const irr::core::vector3df c_position(static_cast<float>(p_object->m_dX),
                                        static_cast<float>(p_object->m_dY),
                                        static_cast<float>(p_object->m_dZ));
  const irr::core::vector3df c_rotation(static_cast<float>(p_object->m_dRotationX),
                                        static_cast<float>(p_object->m_dRotationY),
                                        static_cast<float>(p_object->m_dRotationZ));
  if (m_bDrawGraphics && p_object->m_pNode) {
    p_object->m_pNode->setPosition(c_position);
    p_object->m_pNode->setRotation(c_rotation);
  }
  if (p_object->m_pQVObject)
    if (quarvel::QVObject* p_engine = p_object->GetLiveQVObject()) {
      p_engine->SetPosition(c_position.X, c_position.Y, c_position.Z);
      p_engine->SetRotation(c_rotation.X, c_rotation.Y, c_rotation.Z);
    }
}

bool CWorld::CopyPoseThroughHooks(CPhysicsObject* p_object, VisitScope& scope) {
  dGeomID n_geom = p_object->GetGeom();
  if (!n_geom) return true;
  const dReal* p_position = dGeomGetPosition(n_geom);
  p_object->SetPos(p_position[0], p_position[1], p_position[2]);
  // The hook may have removed the object or destroyed its shape.
  if (scope.Left()) return false;
  n_geom = p_object->GetGeom();
  if (!n_geom) return true;
  dQuaternion quaternion;
  dGeomGetQuaternion(n_geom, quaternion);
  double d_x = 0, d_y = 0, d_z = 0;
  QuaternionToEuler(quaternion, d_x, d_y, d_z);
  p_object->SetRotation(d_x, d_y, d_z);
  return !scope.Left();
}

void CWorld::CopyVelocities(CPhysicsObject* p_object) {
  dBodyID n_body = p_object->GetBody();
  if (!n_body || !(p_object->GetMass() > 0 || p_object->GetDensity() > 0)) return;
  const dReal* p_linear = dBodyGetLinearVel(n_body);
  const dReal* p_angular = dBodyGetAngularVel(n_body);
  p_object->SetLinearVelocityX(p_linear[0]);
  p_object->SetLinearVelocityY(p_linear[1]);
  p_object->SetLinearVelocityZ(p_linear[2]);
  p_object->SetAngularVelocityX(p_angular[0]);
  p_object->SetAngularVelocityY(p_angular[1]);
  p_object->SetAngularVelocityZ(p_angular[2]);
}

void CWorld::QuaternionToEuler(const dReal* quaternion, double& d_x, double& d_y,
                               double& d_z) {
  const double K = 57.29577951308232;
  const double w = quaternion[0], x = quaternion[1], y = quaternion[2], z = quaternion[3];
  d_x = std::atan2(2.0 * (y * z + x * w), w * w - x * x - y * y + z * z) * K;
  // ODE here is double precision: a unit quaternion's rounding can push the
  // sine just past 1 (e.g. 1.0000000000000002 for a quarter turn about Y),
  // which would make asin a NaN. Clamped to its domain.
  double d_sine = -2.0 * (x * z - y * w);
  if (d_sine > 1.0) d_sine = 1.0;
  if (d_sine < -1.0) d_sine = -1.0;
  d_y = std::asin(d_sine) * K;
  d_z = std::atan2(2.0 * (x * y + z * w), w * w + x * x - y * y - z * z) * K;
}

double CWorld::CalculateDragForce(double d_value, double d_drag) {
  if (d_value == 0) return 0.0;
  const double d_sign = d_value > 0 ? 1.0 : -1.0;
  return -d_sign * d_value * d_value * d_drag;
}

void CWorld::TestSeam::SetDriverType(irr::video::E_DRIVER_TYPE e_driver) {
  m_eDriverType = e_driver;
}

void CWorld::TestSeam::SetWindowActive(bool b_active) { m_bForceWindowActive = b_active; }

irr::IrrlichtDevice* CWorld::TestSeam::GetDevice() { return m_pDevice; }

std::wstring CWorld::TestSeam::GetCaption() { return m_strCaption; }

void CWorld::TestSeam::PhysicsStep() { CWorld::PhysicsStep(); }

void CWorld::TestSeam::SetBeforeLoad(std::function<void(const std::string&)> before_load) {
  m_BeforeLoad = std::move(before_load);
}
