#ifndef VIVARION_CWORLD_H
#define VIVARION_CWORLD_H

#include <irrlicht.h>
#include <ode/ode.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "CResourceCheck.h"
#include "quarvel/QVRange.h"
#include "quarvel/QVTypes.h"

namespace quarvel {
class QVWorld;
}

class CSimObject;
class CPhysicsObject;
class CEventHandler;
class CCheckedFiles;

// The world runner's registry: identifier to object, walked in ascending order.
typedef std::map<int, CSimObject*> CObjectList;

// The one world runner of the process. All state and operations are
// class-wide; an instance is only a handle (scripts may subclass it).
// Order of use: the settings only Init reads, then Init, then whatever needs
// the window (event handler, font, meshes, textures, lights, the objects'
// Init), then Run. One start-up, one run and one tear-down per process.
class CWorld {
 public:
  CWorld() {}
  virtual ~CWorld();

  // Opens the window, builds the physics world when physics is on, puts the
  // engine world into fixed steps of the time step and seeds the generator,
  // printing "seed: N". Without a window (no display), or called a second
  // time, it says so on standard error and changes nothing.
  static void Init();
  // The frame loop: returns only after a stop request, with the world torn
  // down. Closing the window does not end it. Refused before Init.
  static void Run();
  // Takes effect at the end of the current pass; before Run, Run tears the
  // world down without a pass.
  static void Stop();
  // Called at the start of every pass of Run's loop; a false answer stops
  // the loop as Stop does, before that pass does anything. Null (the
  // default) for none. May be set at any time.
  static void SetPassHook(bool (*p_hook)());
  // Empties the registry without destroying or telling the objects, and
  // destroys the physics world with the shapes and bodies still in it. Run
  // calls it on its way out.
  static void DestroyWorld();

  // Takes ownership: a registered object is destroyed by its removal. An
  // identifier already taken keeps its object, and the caller keeps this one.
  static void AddObject(CSimObject* p_object);
  // Null when nothing is registered under n_id.
  static CSimObject* GetObject(int n_id);
  // Both erase the registry entry at once. The object, and with it its
  // engine object, is destroyed at once too, unless a walk of the frame loop
  // or the physics copy-back is calling one of its hooks: then it is
  // destroyed as soon as that walk has left it. An identifier with nothing
  // registered prints "Error removing object."; an object given directly is
  // destroyed even when it is not registered.
  static void RemoveObject(int n_id);
  static void RemoveObject(CSimObject* p_object);
  // Erases the object's entry, if the entry under its identifier is this very
  // object; destroys nothing.
  static void ForgetObject(CSimObject* p_object);

  // After Init (ignored before). The handler stays the caller's; destroying
  // it detaches it.
  static void SetEventHandler(CEventHandler* p_handler);
  // Detaches the handler if it is the one attached.
  static void ForgetEventHandler(CEventHandler* p_handler);

  // Read by Init: set before it. The size is in pixels; the gravity is the
  // acceleration along Y in world units per second squared. Init builds a
  // physics world only when physics is on, and each pass steps that world
  // only while it stays on.
  // Values outside the ranges below are refused with one line on standard
  // error, and nothing changes: X takes a window side of 1 to 65535 pixels
  // (a side of 0 ends the process), and the physics world aborts the
  // process on a step or gravity far out (these ranges keep every
  // combination with the physical objects' ranges clear of that).
  static constexpr quarvel::QVRange WINDOW_SIDE_RANGE{"window side", 1, 65535};
  static constexpr quarvel::QVRange GRAVITY_RANGE{"gravity", -1e9, 1e9};
  static constexpr quarvel::QVRange TIME_STEP_RANGE{"time step", 1e-9, 1e6};
  static void SetWindowSize(int n_width, int n_height);
  static void SetFullScreen(bool b_full_screen);
  static void SetUsePhysics(bool b_use_physics);
  static void SetGravity(double d_gravity);
  // Six image files; switches the sky box on. Read only by Init.
  static void SetSkyBox(const std::string& str_up, const std::string& str_down,
                        const std::string& str_left, const std::string& str_right,
                        const std::string& str_front, const std::string& str_back);
  // Seconds of simulated time per pass, for the engine clock and the physics
  // step alike. May change at any time, also from a hook.
  static void SetTimeStep(double d_step);

  // Fonts, meshes, textures and lights need Init and belong to the window's
  // device. SetFont replaces the font; a file that cannot be loaded leaves
  // none, and the information panel and new labels then show nothing.
  // Each file goes through CResourceCheck first, and the engine loads the
  // bytes that were checked. A file that gives nothing (refused, missing,
  // unreadable, or one the engine cannot load) prints one line on standard
  // error saying why.
  static void SetFont(const std::string& str_font_file);
  static irr::gui::IGUIFont* GetFont();
  // The index of a new entry on every success (a file loaded before too);
  // -1, the list unchanged, when it cannot be loaded (or before Init).
  static int AddMesh(const std::string& str_mesh_file);
  static int AddTexture(const std::string& str_texture_file);
  // Null for an index that AddMesh or AddTexture did not give.
  static irr::scene::IAnimatedMesh* GetMesh(int n_mesh);
  static irr::video::ITexture* GetTexture(int n_texture);
  // A point light that only the scene keeps: colour channels 0 to 1, radius
  // in world units.
  static void AddLight(double d_x, double d_y, double d_z, double d_red,
                       double d_green, double d_blue, double d_radius);

  // The drawing switches may change at any time; they act on the next drawn
  // frame.
  static void SetDrawGraphics(bool b_draw_graphics);
  static void SetDrawInfo(bool b_draw_info);
  static void SetDrawBoundingBox(bool b_draw_bounding_box);
  static bool GetDrawGraphics();
  static bool GetDrawInfo();
  static bool GetDrawFeatureLabels();
  static bool GetLighting();
  // Creates or removes every registered object's labels at once.
  static void SetDrawFeatureLabels(bool b_draw_labels);
  // Relights every existing scene node at once; later ones take it too.
  static void SetLighting(bool b_lighting);
  static void CreateFeatureLabels();
  static void RemoveFeatureLabels();

  // Shown as given by the information panel, which computes nothing.
  static void SetAverageEnergy(double d_value);
  static void SetAverageReproductions(double d_value);

  // Wall-clock seconds between the last two passes, by the window's timer.
  static double GetElapsedTime();
  // The engine world's time, in seconds of simulated time.
  static quarvel::QVTime GetTime();
  // The engine world Init bound; null before Init.
  static quarvel::QVWorld* GetQVWorld();
  // The world runner's own; null before Init, with physics off at Init, and
  // after the tear-down.
  static dWorldID GetWorld();
  static dSpaceID GetSpace();
  static dJointGroupID GetJointGroup();
  // The device's; null before Init.
  static irr::scene::ISceneManager* GetSceneManager();
  static irr::video::IVideoDriver* GetDriver();

  // The text and a line end on standard output, flushed.
  static void PrintMessage(const std::string& str_message);
  // A new wide text; the caller releases it with delete[].
  static wchar_t* String2wchar(const std::string& str_string);
  // Four decimals, no exponent ("%.4f").
  static std::string Double2String(double d_value);

  // The physics step's parts, in the order the frame loop runs them.
  static void ApplyImpulses(double d_timestep);
  static void NearCollisionCallback(void* p_data, dGeomID n_o1, dGeomID n_o2);
  // The most contacts a touching pair of shapes gets in one step.
  static constexpr int MAX_CONTACTS = 10;
  // Zeroes the records and gives each the surface of every contact here:
  // bounce only, full restitution for impacts faster than 1.0, no friction.
  static void PrepareContacts(dContact (&contacts)[MAX_CONTACTS]);
  static void UpdateEntitiesAfterPhysics();
  // quaternion is ODE's (w, x, y, z); the angles are degrees about X, Y, Z.
  static void QuaternionToEuler(const dReal* quaternion, double& d_x,
                                double& d_y, double& d_z);
  static double CalculateDragForce(double d_value, double d_drag);

  // Lets tests run the world without a display: choose the 3D engine's
  // driver before Init and declare the window active (the null driver's
  // never is). The device and the last caption are readable for checks;
  // the frame loop's physics step runs alone for measurements.
  struct TestSeam {
    static void SetDriverType(irr::video::E_DRIVER_TYPE e_driver);
    static void SetWindowActive(bool b_active);
    static irr::IrrlichtDevice* GetDevice();
    static std::wstring GetCaption();
    static void PhysicsStep();
    // Called with the file's name after a resource file passed its check
    // and before the engine loads it; null for none.
    static void SetBeforeLoad(std::function<void(const std::string&)> before_load);
  };

 private:
  friend class CSimObject;

  // An object whose hook a walk is calling, or whose removal is running.
  struct Visit {
    CSimObject* p_object;  // null once the object was destroyed meanwhile
    bool b_removal;        // the visit is the object's own removal
    bool b_removed;        // removed during the visit: destroyed when it ends
  };
  class VisitScope;

  template <typename Visitor>
  static void WalkObjects(Visitor visit);
  template <typename Visitor>
  static void WalkObjectsFrom(CObjectList::iterator it, Visitor& visit);
  template <typename Visitor>
  static void WalkPhysicalObjects(Visitor visit);
  template <typename Hook>
  static void CallHooks(Hook hook);
  static bool IsVisited(const CSimObject* p_object);
  static void DestroyRemoved(CSimObject* p_object);
  static void FinishParkedRemovals();
  static void EraseEntry(CObjectList::iterator it);
  // Called by a simulated object's destructor.
  static void ObjectDestroyed(CSimObject* p_object);

  static CPhysicsObject* AsPhysical(CSimObject* p_object);
  static bool IsLibraryClass(const CPhysicsObject* p_object);
  static void CopyPoseDirectly(CPhysicsObject* p_object);
  // False once the object was removed by its hooks: the walk leaves it.
  static bool CopyPoseThroughHooks(CPhysicsObject* p_object, VisitScope& scope);
  static void CopyVelocities(CPhysicsObject* p_object);

  static void OnBeforeRender();
  static void UpdateObjects();
  static void DrawBoundingBoxes();
  static void DrawExperimentInfo();

  static void DrawFrame(int& n_last_fps);
  static void PhysicsStep();
  static void SweepDeadAgents();
  static bool IsWindowActive();
  static void SetCaption(const std::wstring& str_caption);
  static void DestroyPhysicsWorld();
  // Checks a resource file and has the engine load the bytes checked; a
  // file that gives nothing prints its one line on standard error, with
  // the reason the load gives, if any.
  template <typename Resource, typename Load>
  static Resource* LoadChecked(CResourceCheck::EKind e_kind, const std::string& str_file, const char* p_where,
                               const char* p_outcome, Load load);
  static irr::scene::IAnimatedMesh* LoadMeshFile(const std::string& str_file, CCheckedFiles& files,
                                                 std::string& str_why);
  static irr::video::ITexture* LoadTexture(const std::string& str_file, const char* p_where,
                                           const char* p_outcome);
  static irr::video::ITexture* LoadSkyBoxFace(const std::string& str_file);

  static irr::IrrlichtDevice* m_pDevice;
  static irr::video::IVideoDriver* m_pDriver;
  static irr::scene::ISceneManager* m_pSmgr;
  static irr::gui::IGUIEnvironment* m_pGuiEnv;
  static double m_fGravity;
  static bool m_bDrawBoundingBox;
  static dWorldID m_World;
  static dSpaceID m_Space;
  static dJointGroupID m_JointGroup;
  static quarvel::QVWorld* m_pQVWorld;
  static CObjectList m_cObjList;
  static bool m_bUsePhysics;
  static double m_dElapsedTime;
  static int m_nWindowWidth;
  static int m_nWindowHeight;
  static bool m_bFullScreen;
  static bool m_bUseSkyBox;
  static std::string m_strSkyBoxUp;
  static std::string m_strSkyBoxDown;
  static std::string m_strSkyBoxLeft;
  static std::string m_strSkyBoxRight;
  static std::string m_strSkyBoxFront;
  static std::string m_strSkyBoxBack;
  static irr::gui::IGUIFont* m_pFont;
  static bool m_bDrawGraphics;
  static bool m_bDrawInfo;
  static bool m_bDrawFeatureLabels;
  static bool m_bLighting;
  static bool m_bStop;
  static double m_dTimeStep;
  static std::vector<irr::scene::IAnimatedMesh*> m_MeshVector;
  static std::vector<irr::video::ITexture*> m_TextureVector;
  static double m_dAverageEnergy;
  static double m_dAverageReproductions;

  static irr::video::E_DRIVER_TYPE m_eDriverType;
  static bool m_bForceWindowActive;
  static std::wstring m_strCaption;
  static bool (*m_pPassHook)();
  static std::function<void(const std::string&)> m_BeforeLoad;
  // Open visits, innermost last.
  static std::vector<Visit> m_Visits;
  // Removed during a walk that an exception ended: destroyed at the next
  // chance outside any walk.
  static std::vector<CSimObject*> m_ParkedRemovals;
  // Counts the registry's insertions and erasures: a walk's iterator stays
  // valid while it does not change.
  static std::uint64_t m_nRegistryRevision;
  // The registered objects that are physical, in identifier order, as of
  // the revision beside it.
  static std::vector<CPhysicsObject*> m_PhysicalObjects;
  static std::uint64_t m_nPhysicalObjectsRevision;
};

#endif
