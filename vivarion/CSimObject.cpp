/*
 * Keeps a simulated object's pose and look, and mirrors them into an Irrlicht scene node and, for
 * some kinds, a quarvel engine object. Setters store values first; CreateGraphics later builds the
 * node from them, and Init registers the object with CWorld. Feature labels are stored by name,
 * with a null node while they are not shown. The engine object can end on its own, so code here
 * reaches it through GetLiveQVObject, which notices the loss. Destroy takes the scene parts away,
 * and the destructor clears the registry entry and the engine object.
 */
#include "CSimObject.h"

#include <cmath>

#include "CWorld.h"
#include "quarvel/QVFeature.h"
#include "quarvel/QVObject.h"
#include "quarvel/QVWorld.h"
#include "quarvel/qvlifetime.h"

using irr::core::vector3df;
using irr::video::SColor;

// Shared by all objects and raised by each construction: the first object gets 0, the next 1.
// Identifiers of destroyed objects are not handed out again.
int CSimObject::m_nCurrentID = 0;

namespace {

// value * 255 truncated toward zero; the integer's low eight bits.
irr::u32 ColorByte(double d_value) {
  // 1.0 gives 255 and 0.5 gives 127. Out of range values wrap: 1.01 gives 257, then 1, and -0.5
  // gives -127, then 129.
  const double d_whole = std::trunc(d_value * 255.0);
  // Infinity and NaN stop here, since converting them to an integer would be undefined.
  if (!std::isfinite(d_whole)) return 0;
  double d_low = std::fmod(d_whole, 256.0);
  if (d_low < 0) d_low += 256.0;
  return static_cast<irr::u32>(d_low);
}

const SColor kLabelColor(100, 253, 251, 58);
const SColor kBoundingBoxColor(0xFF000000);

}  // namespace

CSimObject::CSimObject()
    : m_nID(m_nCurrentID++),
      m_nType(TYPE_OBJECT),
      m_bInitialized(false),
      m_dX(0.0), m_dY(0.0), m_dZ(0.0),
      m_fScaleX(1.0), m_fScaleY(1.0), m_fScaleZ(1.0),
      m_dRotationX(0.0), m_dRotationY(0.0), m_dRotationZ(0.0),
      m_dRed(0.0), m_dGreen(0.0), m_dBlue(0.0),
      m_pMesh(nullptr),
      m_pTexture(nullptr),
      m_pNode(nullptr),
      m_pQVObject(nullptr),
      m_bActive(true),
      m_pPhysical(nullptr),
      m_bQVObjectRegistered(false),
      m_bQVObjectHeld(false),
      m_bQVObjectLost(false) {}

// The scene owns the node and the label nodes. The engine object goes with
// this object: the engine world removes it when it holds it, and one it never
// held is ours. A script can destroy a registered object (one dropped
// reference from Python): the registry must not keep pointing at it.
CSimObject::~CSimObject() {
  quarvel::QVNotifyDestroyed(this);
  CWorld::ObjectDestroyed(this);
  ReleaseQVObject();
}

// OnDelete runs first, while node and labels still exist. The labels need their own removal
// because those hung on the scene root would not go with the object's node.
void CSimObject::Destroy() {
  OnDelete();
  RemoveFeatureLabels();
  RemoveGraphics();
}

void CSimObject::OnDelete() {}

bool CSimObject::Init() {
  if (m_bActive && !CreateGraphics()) return false;
  CWorld::AddObject(this);
  m_bInitialized = true;
  return true;
}

bool CSimObject::CreateGraphics() {
  const irr::u32 n_red = ColorByte(m_dRed);
  const irr::u32 n_green = ColorByte(m_dGreen);
  const irr::u32 n_blue = ColorByte(m_dBlue);
  irr::scene::ISceneManager* p_smgr = CWorld::GetSceneManager();
  if (!m_pMesh || !p_smgr) return false;

  irr::scene::IAnimatedMeshSceneNode* p_node = p_smgr->addAnimatedMeshSceneNode(
      m_pMesh, nullptr, -1, vector3df(0, 0, 0), vector3df(0, 0, 0),
      vector3df(1, 1, 1));
  if (!p_node) return false;

  // Only the first material takes the object's colour; the loop below gives texture and lighting
  // to all of them. A node may have no material at all.
  if (p_node->getMaterialCount() > 0) {
    irr::video::SMaterial& material = p_node->getMaterial(0);
    material.AmbientColor = SColor(255, n_red, n_green, n_blue);
    material.SpecularColor = SColor(0, n_red, n_green, n_blue);
  }
  const bool b_lighting = CWorld::GetLighting();
  for (irr::u32 i = 0; i < p_node->getMaterialCount(); ++i) {
    irr::video::SMaterial& material = p_node->getMaterial(i);
    // Without a chosen texture the mesh's own one stays.
    if (m_pTexture) material.setTexture(0, m_pTexture);
    material.Lighting = b_lighting;
  }
  p_node->setPosition(vector3df(static_cast<float>(m_dX), static_cast<float>(m_dY),
                                static_cast<float>(m_dZ)));
  p_node->setID(m_nID);

  // Frame 1 as a rule, but a mesh of one frame only has frame 0.
  const irr::u32 n_frames = m_pMesh->getFrameCount();
  if (n_frames > 0) {
    const irr::s32 n_frame = n_frames > 1 ? 1 : static_cast<irr::s32>(n_frames) - 1;
    // Vertex colours are written into the mesh, not the node, so objects sharing a mesh share this
    // colour too.
    irr::scene::IMesh* p_frame = m_pMesh->getMesh(n_frame, 255, -1, -1);
    if (p_frame)
      p_smgr->getMeshManipulator()->setVertexColors(
          p_frame, SColor(255, n_red, n_green, n_blue));
  }

  m_pNode = p_node;
  m_pNode->setScale(vector3df(static_cast<float>(m_fScaleX),
                              static_cast<float>(m_fScaleY),
                              static_cast<float>(m_fScaleZ)));
  return true;
}

void CSimObject::RemoveGraphics() {
  if (!m_pNode) return;
  // The node's children go with it: labels hung on it must not dangle.
  ForgetLabelsUnder(m_pNode);
  m_pNode->remove();
  m_pNode = nullptr;
}

void CSimObject::SetPos(double d_x, double d_y, double d_z) {
  m_dX = d_x;
  m_dY = d_y;
  m_dZ = d_z;
  // The stored pose changes even when the node does not, so the getters stay right with drawing
  // turned off.
  if (CWorld::GetDrawGraphics() && m_pNode)
    m_pNode->setPosition(vector3df(static_cast<float>(d_x), static_cast<float>(d_y),
                                   static_cast<float>(d_z)));
}

void CSimObject::SetRotation(double d_x, double d_y, double d_z) {
  m_dRotationX = d_x;
  m_dRotationY = d_y;
  m_dRotationZ = d_z;
  if (CWorld::GetDrawGraphics() && m_pNode)
    m_pNode->setRotation(vector3df(static_cast<float>(d_x), static_cast<float>(d_y),
                                   static_cast<float>(d_z)));
}

void CSimObject::OnBeforeRender() {
  if (!m_bActive || !CWorld::GetDrawGraphics() || !CWorld::GetDrawFeatureLabels())
    return;
  quarvel::QVObject* p_object = GetLiveQVObject();
  if (!p_object) return;
  for (auto& label : m_mapFeatureLabels) {
    if (!label.second) continue;
    // A name the engine object has no feature of keeps its last text.
    quarvel::QVFeature* p_feature = p_object->GetFeature(label.first);
    if (!p_feature) continue;
    // String2wchar hands over a new[] array. The text node copies the string, so the array can be
    // freed right after setText.
    wchar_t* p_text =
        CWorld::String2wchar(label.first + ": " + p_feature->HumanReadable());
    label.second->setText(p_text);
    delete[] p_text;
  }
}

void CSimObject::OnObjectUpdate() {}

void CSimObject::SetScale(double d_x, double d_y, double d_z) {
  m_fScaleX = d_x;
  m_fScaleY = d_y;
  m_fScaleZ = d_z;
}

void CSimObject::SetColor(double d_red, double d_green, double d_blue) {
  m_dRed = d_red;
  m_dGreen = d_green;
  m_dBlue = d_blue;
}

void CSimObject::SetMesh(int n_mesh) { m_pMesh = CWorld::GetMesh(n_mesh); }

void CSimObject::SetTexture(int n_texture) { m_pTexture = CWorld::GetTexture(n_texture); }

void CSimObject::SetFrameLoop(int n_start, int n_end) {
  if (m_pNode) m_pNode->setFrameLoop(n_start, n_end);
}

void CSimObject::SetActive(bool b_active) {
  m_bActive = b_active;
  if (quarvel::QVObject* p_object = GetLiveQVObject()) p_object->SetActive(b_active);
}

quarvel::QVObject* CSimObject::GetQVObject() { return GetLiveQVObject(); }

void CSimObject::DrawBoundingBox() {
  irr::video::IVideoDriver* p_driver = CWorld::GetDriver();
  if (!m_bActive || !CWorld::GetDrawGraphics() || !m_pNode || !p_driver) return;
  // Both corners transformed, then re-sorted per axis.
  irr::core::aabbox3df box = m_pNode->getBoundingBox();
  const irr::core::matrix4& transform = m_pNode->getAbsoluteTransformation();
  transform.transformVect(box.MinEdge);
  transform.transformVect(box.MaxEdge);
  box.repair();

  // The corners are already in world space; without the identity matrix the driver would apply the
  // last one set to them again.
  p_driver->setTransform(irr::video::ETS_WORLD, irr::core::matrix4());
  vector3df corners[8];
  box.getEdges(corners);
  // The first four pairs run round the odd-numbered corners, the next four round the even ones,
  // and the last four join the two faces.
  static const int kEdges[12][2] = {{5, 1}, {1, 3}, {3, 7}, {7, 5}, {0, 2}, {2, 6},
                                    {6, 4}, {4, 0}, {1, 0}, {3, 2}, {7, 6}, {5, 4}};
  for (const auto& edge : kEdges)
    p_driver->draw3DLine(corners[edge[0]], corners[edge[1]], kBoundingBoxColor);
}

void CSimObject::AddFeatureLabel(const std::string& str_feature_name) {
  irr::scene::ITextSceneNode* p_label =
      CWorld::GetDrawFeatureLabels() ? CreateLabelNode() : nullptr;
  // The lookup inserts a null entry for a new name, which is how the name is kept when no label
  // could be made.
  irr::scene::ITextSceneNode*& p_entry = m_mapFeatureLabels[str_feature_name];
  // A second label of one name replaces the first in the scene too.
  if (p_entry) p_entry->remove();
  p_entry = p_label;
}

// Fills only the empty entries, so repeated calls leave existing labels alone.
void CSimObject::CreateFeatureLabels() {
  for (auto& label : m_mapFeatureLabels)
    if (!label.second) label.second = CreateLabelNode();
}

// The names stay in the map with null nodes, from which CreateFeatureLabels can build them again.
void CSimObject::RemoveFeatureLabels() {
  for (auto& label : m_mapFeatureLabels) {
    if (!label.second) continue;
    label.second->remove();
    label.second = nullptr;
  }
}

// Hung on the object's node, a label moves with it. The text starts empty and is filled by
// OnBeforeRender.
irr::scene::ITextSceneNode* CSimObject::CreateLabelNode() {
  irr::scene::ISceneManager* p_smgr = CWorld::GetSceneManager();
  if (!p_smgr) return nullptr;
  irr::scene::ISceneNode* p_parent =
      m_pNode ? static_cast<irr::scene::ISceneNode*>(m_pNode) : p_smgr->getRootSceneNode();
  // Null without a font: the entry then keeps its name only.
  return p_smgr->addTextSceneNode(CWorld::GetFont(), L"", kLabelColor, p_parent,
                                  vector3df(0, 0, 0), -1);
}

// Labels whose parent is the scene root are left as they are, since they outlive the node.
void CSimObject::ForgetLabelsUnder(irr::scene::ISceneNode* p_node) {
  for (auto& label : m_mapFeatureLabels)
    if (label.second && label.second->getParent() == p_node) label.second = nullptr;
}

quarvel::QVObject* CSimObject::GetLiveQVObject() {
  // The engine object nulls the pointer when it ends. A null pointer with the held flag still set
  // therefore means a loss, not an object that never had one.
  if (!m_pQVObject && m_bQVObjectHeld) {
    m_bQVObjectHeld = false;
    m_bQVObjectLost = true;
  }
  // The lookup counts only after registration; before that the engine world does not know the
  // object and it would seem lost.
  if (m_pQVObject && m_bQVObjectRegistered &&
      quarvel::QVWorld::GetInstance()->GetObject(m_nID) != m_pQVObject) {
    m_pQVObject->SetHolder(nullptr);
    m_pQVObject = nullptr;
    m_bQVObjectHeld = false;
    m_bQVObjectLost = true;
  }
  return m_pQVObject;
}

void CSimObject::ReleaseQVObject() {
  // Only this object's own engine object: another one under the same
  // identifier stays.
  quarvel::QVObject* p_object = GetLiveQVObject();
  // Pointer and flag are cleared before the engine object is destroyed, so this deliberate end is
  // not taken for a loss.
  m_pQVObject = nullptr;
  m_bQVObjectHeld = false;
  if (!p_object) return;
  p_object->SetHolder(nullptr);
  quarvel::QVWorld* p_world = quarvel::QVWorld::GetInstance();
  if (p_world->GetObject(m_nID) == p_object)
    p_world->RemoveObject(m_nID);
  else
    delete p_object;
}

// The engine object is given the address of m_pQVObject itself, so it can null that member from
// outside.
void CSimObject::HoldQVObject(quarvel::QVObject* p_object) {
  m_pQVObject = p_object;
  m_bQVObjectHeld = p_object != nullptr;
  if (p_object) p_object->SetHolder(&m_pQVObject);
}

// If another object holds the identifier in the engine world, the flag stays false and the lookup
// in GetLiveQVObject is skipped.
void CSimObject::NoteQVObjectRegistration() {
  if (m_pQVObject && quarvel::QVWorld::GetInstance()->GetObject(m_nID) == m_pQVObject)
    m_bQVObjectRegistered = true;
}

// Once set, the lost flag is not cleared again.
bool CSimObject::CheckQVObjectLost() {
  GetLiveQVObject();
  return m_bQVObjectLost;
}

void CSimObject::SetQVObjectPosition(double d_x, double d_y, double d_z) {
  if (quarvel::QVObject* p_object = GetLiveQVObject())
    p_object->SetPosition(static_cast<float>(d_x), static_cast<float>(d_y),
                          static_cast<float>(d_z));
}

void CSimObject::SetQVObjectRotation(double d_x, double d_y, double d_z) {
  if (quarvel::QVObject* p_object = GetLiveQVObject())
    p_object->SetRotation(static_cast<float>(d_x), static_cast<float>(d_y),
                          static_cast<float>(d_z));
}
