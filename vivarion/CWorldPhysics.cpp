/*
 * Carries the physical objects through one ODE step and brings the results back. PhysicsStep
 * applies drag and pending impulses, turns the contacts of touching shapes into joints, advances
 * the world and copies poses and velocities to the objects. The velocities copied back feed the
 * drag of the next step. World, space and joint group are shared by these parts and are cleared
 * together by DestroyPhysicsWorld. Poses take one of two ways: straight into the fields for the
 * library's own classes, or through the overridable setters for subclasses.
 */
#include "CWorld.h"

#include <cmath>
#include <cstring>
#include <typeinfo>

#include "CPhysicsAgent.h"
#include "CPhysicsObject.h"
#include "CPhysicsThing.h"
#include "CWorldWalks.h"
#include "quarvel/QVObject.h"

namespace {

void NearCollisionThunk(void* p_data, dGeomID n_o1, dGeomID n_o2) {
  CWorld::NearCollisionCallback(p_data, n_o1, n_o2);
}

}  // namespace

void CWorld::DestroyPhysicsWorld() {
  // A null world marks the tear-down as done, so a second call does not close ODE twice.
  if (!m_World) return;
  dJointGroupDestroy(m_JointGroup);
  dSpaceDestroy(m_Space);
  dWorldDestroy(m_World);
  dCloseODE();
  m_JointGroup = nullptr;
  m_Space = nullptr;
  m_World = nullptr;
}

// Impulses and contact joints must be in place before the step that uses them. Emptying the group
// afterwards makes a contact last one step; otherwise old contacts would pile up and go on acting
// on shapes that have parted.
void CWorld::PhysicsStep() {
  ApplyImpulses(m_dTimeStep);
  dSpaceCollide(m_Space, nullptr, &NearCollisionThunk);
  dWorldQuickStep(m_World, m_dTimeStep);
  dJointGroupEmpty(m_JointGroup);
  UpdateEntitiesAfterPhysics();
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
    // Tested only after both drags were added, so that this step's drag can be part of what
    // ProcessImpulses handles.
    if (p_physical->m_bImpulsesAdded) p_physical->ProcessImpulses(d_timestep);
  });
}

void CWorld::NearCollisionCallback(void*, dGeomID n_o1, dGeomID n_o2) {
  if (!n_o1 || !n_o2 || !m_World) return;
  dBodyID n_b1 = dGeomGetBody(n_o1);
  dBodyID n_b2 = dGeomGetBody(n_o2);
  // Bodies held together by a joint other than a contact get no contacts, so overlapping shapes do
  // not push a jointed pair apart. Contact joints must not count here, or the first touching pair
  // of shapes would block further pairs of the same two bodies.
  if (n_b1 && n_b2 && dAreConnectedExcluding(n_b1, n_b2, dJointTypeContact)) return;

  dContact contacts[MAX_CONTACTS];
  PrepareContacts(contacts);
  // The records are written sizeof(dContact) apart, so each lands in the geom of its own contact
  // and the surfaces prepared above stay intact.
  const int n_contacts =
      dCollide(n_o1, n_o2, MAX_CONTACTS, &contacts[0].geom, sizeof(dContact));
  for (int i = 0; i < n_contacts; ++i) {
    dJointID n_joint = dJointCreateContact(m_World, m_JointGroup, &contacts[i]);
    // A shape without a body passes null, which ODE takes as the static environment.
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
    // Decided at the first copy and kept, since an object's class does not change afterwards.
    if (p_physical->m_ePoseCopy == CPhysicsObject::PoseCopy::kUndecided)
      p_physical->m_ePoseCopy = IsLibraryClass(p_physical)
                                    ? CPhysicsObject::PoseCopy::kDirect
                                    : CPhysicsObject::PoseCopy::kThroughHooks;
    if (p_physical->m_ePoseCopy == CPhysicsObject::PoseCopy::kDirect) {
      CopyPoseDirectly(p_physical);
    } else {
      // The open visit keeps the object alive if one of its setters removes it. Closing the visit
      // may then destroy it, so after a false answer the pointer must not be used again.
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

// Skips work in two stages. A static shape whose matrix is unchanged skips the whole block; a body
// at rest still has its quaternion read, but equal bits skip the trigonometry. Comparing bits can
// only err towards converting again, as with 0.0 and -0.0.
void CWorld::CopyPoseDirectly(CPhysicsObject* p_object) {
  dGeomID n_geom = p_object->m_nGeom;
  if (!n_geom) return;
  const dReal* p_position = dGeomGetPosition(n_geom);
  // A static shape keeps only its matrix, and ODE derives its quaternion
  // from it on every call: the same matrix bits give the same quaternion.
  const bool b_static = !dGeomGetBody(n_geom);
  const dReal* p_matrix = b_static ? dGeomGetRotation(n_geom) : nullptr;
  // The test for a body comes first because p_matrix is null for such a shape and must not reach
  // memcmp.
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
    // A shape with a body drops the flag: should it become static later, a matrix kept from before
    // no longer belongs to the kept angles.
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
  // The object keeps the doubles, while the scene node and the engine object both get floats: 0.1
  // arrives there as about 0.1000000015.
  const irr::core::vector3df c_position(static_cast<float>(p_object->m_dX),
                                        static_cast<float>(p_object->m_dY),
                                        static_cast<float>(p_object->m_dZ));
  const irr::core::vector3df c_rotation(static_cast<float>(p_object->m_dRotationX),
                                        static_cast<float>(p_object->m_dRotationY),
                                        static_cast<float>(p_object->m_dRotationZ));
  // With drawing off the node stays where it was; the first copy after drawing is back on moves
  // it.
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
  // Having no shape is not a removal: true lets the caller go on to the velocities.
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
  // Without a body, or with neither mass nor density above zero, the object keeps the velocities
  // it had.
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

// The angles describe a turn about X, then Y, then Z, with Y limited to -90 to 90. A quarter turn
// about Z, (0.7071, 0, 0, 0.7071), gives atan2(1, 0) for Z, so 90, and 0 for X and Y.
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

// Quadratic drag against the motion. Squaring loses the sign, so it is put back reversed: a value
// of -3 with drag 0.5 gives 4.5, and a value of 2 gives -2.
double CWorld::CalculateDragForce(double d_value, double d_drag) {
  if (d_value == 0) return 0.0;
  const double d_sign = d_value > 0 ? 1.0 : -1.0;
  return -d_sign * d_value * d_value * d_drag;
}
