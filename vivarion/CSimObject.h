#ifndef VIVARION_CSIMOBJECT_H
#define VIVARION_CSIMOBJECT_H

#include <irrlicht.h>

#include <map>
#include <string>

namespace quarvel {
class QVObject;
}

class CPhysicsObject;

// A simulated object of the 3D world: identifier, kind code, pose, look,
// scene node, feature labels and, for the agent and thing kinds, the engine
// object the engine's vision sees.
class CSimObject {
 public:
  static constexpr unsigned int TYPE_OBJECT = 0;
  static constexpr unsigned int TYPE_PHYSICSOBJECT = 1;
  static constexpr unsigned int TYPE_PHYSICSAGENT = 2;
  static constexpr unsigned int TYPE_AGENT = 3;
  static constexpr unsigned int TYPE_THING = 4;
  static constexpr unsigned int TYPE_PHYSICSTHING = 5;

  // Takes the world runner's next identifier.
  CSimObject();
  // Virtual operations in the order the bridge classes override them.
  // The destructor also erases the object's registry entry and destroys its
  // engine object; the scene node goes only in Destroy.
  virtual ~CSimObject();
  // OnDelete, the labels, the scene node. The world runner's removal calls
  // it before destroying the object.
  virtual void Destroy();
  virtual void OnDelete();
  // After CWorld::Init. Creates the scene node (an inactive object gets
  // none) and registers the object with the world runner, which owns it from
  // then on; false, and not registered, when the node cannot be made.
  virtual bool Init();
  // False without a mesh, before CWorld::Init, or when the scene gives no
  // node. The node belongs to the scene.
  virtual bool CreateGraphics();
  virtual void RemoveGraphics();
  // World units. Moves the scene node only while graphics are drawn.
  virtual void SetPos(double d_x, double d_y, double d_z);
  // Degrees about X, then Y, then Z. Turns the node only while graphics are
  // drawn.
  virtual void SetRotation(double d_x, double d_y, double d_z);
  // Before each drawn frame; refreshes the label texts.
  virtual void OnBeforeRender();
  // Once per pass of the frame loop while registered.
  virtual void OnObjectUpdate();

  // Scale and colour (channels 0 to 1) are read when the graphics are made.
  void SetScale(double d_x, double d_y, double d_z);
  void SetColor(double d_red, double d_green, double d_blue);
  // An index the world runner's AddMesh or AddTexture gave; any other index
  // clears the choice. Read when the graphics are made.
  void SetMesh(int n_mesh);
  void SetTexture(int n_texture);
  void SetFrameLoop(int n_start, int n_end);
  // Also the engine object's flag, which vision and the engine step obey.
  void SetActive(bool b_active);
  bool IsActive() const { return m_bActive; }
  bool IsInitialized() const { return m_bInitialized; }
  int GetID() const { return m_nID; }
  int GetType() const { return m_nType; }
  void SetType(int n_type) { m_nType = n_type; }
  double GetX() const { return m_dX; }
  double GetY() const { return m_dY; }
  double GetZ() const { return m_dZ; }
  double GetRotationX() const { return m_dRotationX; }
  double GetRotationY() const { return m_dRotationY; }
  double GetRotationZ() const { return m_dRotationZ; }
  // The scene's node; null before the graphics are made and after Destroy.
  irr::scene::IAnimatedMeshSceneNode* GetNode() const { return m_pNode; }
  // Null for a plain object and once the engine world has destroyed the
  // engine object (an engine agent that died through its own Die). It is
  // destroyed with this object.
  quarvel::QVObject* GetQVObject();
  void DrawBoundingBox();
  // A label for the engine object's feature of that name. Until there is a
  // scene and a font only the name is kept; a later CreateFeatureLabels
  // makes the label.
  void AddFeatureLabel(const std::string& str_feature_name);
  void CreateFeatureLabels();
  void RemoveFeatureLabels();

 protected:
  // The engine object while it lives: it nulls the pointer when it ends,
  // whoever destroys it, and one the engine world no longer holds once this
  // object's Init registered it is forgotten too, never followed.
  quarvel::QVObject* GetLiveQVObject();
  // Kinds build their engine object and hand it over here.
  void HoldQVObject(quarvel::QVObject* p_object);
  // Kinds call this after their engine object's Init.
  void NoteQVObjectRegistration();
  // True once the engine world destroyed the engine object, looked up again
  // in the engine world now.
  bool CheckQVObjectLost();
  // The kinds bound to an engine object pass their pose on to it while it
  // lives.
  void SetQVObjectPosition(double d_x, double d_y, double d_z);
  void SetQVObjectRotation(double d_x, double d_y, double d_z);

  static int m_nCurrentID;

  int m_nID;
  int m_nType;
  bool m_bInitialized;
  double m_dX, m_dY, m_dZ;
  double m_fScaleX, m_fScaleY, m_fScaleZ;
  double m_dRotationX, m_dRotationY, m_dRotationZ;
  double m_dRed, m_dGreen, m_dBlue;
  irr::scene::IAnimatedMesh* m_pMesh;
  irr::video::ITexture* m_pTexture;
  irr::scene::IAnimatedMeshSceneNode* m_pNode;
  std::map<std::string, irr::scene::ITextSceneNode*> m_mapFeatureLabels;
  quarvel::QVObject* m_pQVObject;
  bool m_bActive;

 private:
  friend class CWorld;
  friend class CPhysicsObject;

  irr::scene::ITextSceneNode* CreateLabelNode();
  void ReleaseQVObject();
  void ForgetLabelsUnder(irr::scene::ISceneNode* p_node);

  // This very object as a physical one, or null: lets the physics step find
  // its objects without a cast.
  CPhysicsObject* m_pPhysical;

  bool m_bQVObjectRegistered;
  bool m_bQVObjectHeld;
  bool m_bQVObjectLost;
};

#endif
