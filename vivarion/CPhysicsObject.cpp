#include "CPhysicsObject.h"

#include <cmath>
#include <cstdio>

#include "CWorld.h"
#include "quarvel/qvlifetime.h"

namespace {

bool AnyNonZero(double d_x, double d_y, double d_z) {
  return d_x != 0 || d_y != 0 || d_z != 0;
}

// ODE aborts the process on a negative (or NaN) shape size.
bool IsValidSize(double d_size) { return std::isfinite(d_size) && d_size >= 0; }

}  // namespace

CPhysicsObject::CPhysicsObject()
    : m_fSizeX(0.0), m_fSizeY(0.0), m_fSizeZ(0.0),
      m_dMass(0.0),
      m_dDensity(0.0),
      m_nGeom(nullptr),
      m_nBody(nullptr),
      m_nGeometry(BOX_GEOMETRY),
      m_dRelativeLinearImpulseX(0.0), m_dRelativeLinearImpulseY(0.0),
      m_dRelativeLinearImpulseZ(0.0),
      m_dRelativeAngularImpulseX(0.0), m_dRelativeAngularImpulseY(0.0),
      m_dRelativeAngularImpulseZ(0.0),
      m_dAbsolutLinearImpulseX(0.0), m_dAbsolutLinearImpulseY(0.0),
      m_dAbsolutLinearImpulseZ(0.0),
      m_dAbsolutAngularImpulseX(0.0), m_dAbsolutAngularImpulseY(0.0),
      m_dAbsolutAngularImpulseZ(0.0),
      m_dLinearVelocityX(0.0), m_dLinearVelocityY(0.0), m_dLinearVelocityZ(0.0),
      m_dAngularVelocityX(0.0), m_dAngularVelocityY(0.0), m_dAngularVelocityZ(0.0),
      m_dLinearDragConstant(0.0),
      m_dAngularDragConstant(0.0),
      m_bImpulsesAdded(false),
      m_ePoseCopy(PoseCopy::kUndecided),
      m_bConverted(false),
      m_LastQuaternion{0, 0, 0, 0},
      m_dLastRotationX(0.0), m_dLastRotationY(0.0), m_dLastRotationZ(0.0),
      m_bStaticRotationKept(false),
      m_LastStaticRotation{} {
  dMassSetZero(&m_nMass);
  m_nType = TYPE_PHYSICSOBJECT;
  m_pPhysical = this;
}

// Shape and body go in Destroy, or with the physics world at tear-down.
CPhysicsObject::~CPhysicsObject() { quarvel::QVNotifyDestroyed(this); }

void CPhysicsObject::Destroy() {
  CSimObject::Destroy();
  if (m_nBody) {
    dBodyDestroy(m_nBody);
    m_nBody = nullptr;
  }
  if (m_nGeom) {
    dGeomDestroy(m_nGeom);
    m_nGeom = nullptr;
  }
}

bool CPhysicsObject::Init() {
  if (!CSimObject::Init()) return false;
  if (!m_bActive) return true;
  if (m_pNode)
    m_pNode->setScale(irr::core::vector3df(static_cast<float>(m_fScaleX),
                                           static_cast<float>(m_fScaleY),
                                           static_cast<float>(m_fScaleZ)));
  dWorldID n_world = CWorld::GetWorld();
  dSpaceID n_space = CWorld::GetSpace();
  // Without the physics world (physics off, or no start-up) there is
  // nothing to simulate the object in.
  if (!n_world || !n_space) return false;
  // The physics world aborts the process on a position that is not a number.
  if (std::isnan(m_dX) || std::isnan(m_dY) || std::isnan(m_dZ)) {
    std::fprintf(stderr,
                 "CPhysicsObject::Init: position (%g, %g, %g) is not a number; "
                 "the object gets no shape.\n",
                 m_dX, m_dY, m_dZ);
    std::fflush(stderr);
    return false;
  }

  // The build is double precision: the radius stays a double (dReal).
  const dReal d_radius = 0.5 * m_fSizeX;
  if (!CreateShape(n_space, d_radius)) return false;

  // ODE aborts on a mass of zero extent: such an object stays static. The
  // mass is a sphere's whatever the shape, but a box body needs a box.
  const bool b_has_extent =
      d_radius > 0 && (m_nGeometry == SPHERE_GEOMETRY || (m_fSizeY > 0 && m_fSizeZ > 0));
  const bool b_by_density = m_dDensity > 0;
  const bool b_by_mass = !b_by_density && m_dMass > 0;
  if (b_has_extent && (b_by_density || b_by_mass)) {
    m_nBody = dBodyCreate(n_world);
    dBodySetPosition(m_nBody, m_dX, m_dY, m_dZ);
    if (b_by_density)
      dMassSetSphere(&m_nMass, m_dDensity, d_radius);
    else
      dMassSetSphereTotal(&m_nMass, m_dMass, d_radius);
    dGeomSetBody(m_nGeom, m_nBody);
    dBodySetMass(m_nBody, &m_nMass);
    return true;
  }
  dGeomSetPosition(m_nGeom, m_dX, m_dY, m_dZ);
  dGeomSetBody(m_nGeom, nullptr);
  return true;
}

bool CPhysicsObject::CreateShape(dSpaceID n_space, dReal d_radius) {
  if (m_nGeometry == SPHERE_GEOMETRY) {
    if (!IsValidSize(m_fSizeX)) return false;
    m_nGeom = dCreateSphere(n_space, d_radius);
    return true;
  }
  if (m_nGeometry == BOX_GEOMETRY) {
    if (!IsValidSize(m_fSizeX) || !IsValidSize(m_fSizeY) || !IsValidSize(m_fSizeZ))
      return false;
    m_nGeom = dCreateBox(n_space, m_fSizeX, m_fSizeY, m_fSizeZ);
    return true;
  }
  return false;
}

void CPhysicsObject::SetSize(double d_x, double d_y, double d_z) {
  for (double d_size : {d_x, d_y, d_z})
    if (!SIZE_RANGE.Admit(d_size, "CPhysicsObject::SetSize")) return;
  m_fSizeX = d_x;
  m_fSizeY = d_y;
  m_fSizeZ = d_z;
}

void CPhysicsObject::SetMass(double d_mass) {
  if (MASS_RANGE.Admit(d_mass, "CPhysicsObject::SetMass")) m_dMass = d_mass;
}

void CPhysicsObject::SetDensity(double d_density) {
  if (DENSITY_RANGE.Admit(d_density, "CPhysicsObject::SetDensity")) m_dDensity = d_density;
}

bool CPhysicsObject::IsApplicable(double d_x, double d_y, double d_z) {
  // A NaN magnitude fails the comparison and is dropped too.
  return std::sqrt(d_x * d_x + d_y * d_y + d_z * d_z) < MAX_FORCE;
}

void CPhysicsObject::ApplyForce(double d_x, double d_y, double d_z) {
  Push(dBodyAddForce, d_x, d_y, d_z);
}

void CPhysicsObject::ApplyTorque(double d_x, double d_y, double d_z) {
  Push(dBodyAddTorque, d_x, d_y, d_z);
}

void CPhysicsObject::ApplyRelativeForce(double d_x, double d_y, double d_z) {
  Push(dBodyAddRelForce, d_x, d_y, d_z);
}

void CPhysicsObject::ApplyRelativeTorque(double d_x, double d_y, double d_z) {
  Push(dBodyAddRelTorque, d_x, d_y, d_z);
}

void CPhysicsObject::Push(BodyAdder add, double d_x, double d_y, double d_z) {
  if (!m_nBody || !IsApplicable(d_x, d_y, d_z)) return;
  WakeFor(d_x, d_y, d_z);
  add(m_nBody, d_x, d_y, d_z);
}

void CPhysicsObject::AddRelativeLinearImpulse(double d_x, double d_y, double d_z) {
  m_dRelativeLinearImpulseX += d_x;
  m_dRelativeLinearImpulseY += d_y;
  m_dRelativeLinearImpulseZ += d_z;
  m_bImpulsesAdded = true;
}

void CPhysicsObject::AddRelativeAngularImpulse(double d_x, double d_y, double d_z) {
  m_dRelativeAngularImpulseX += d_x;
  m_dRelativeAngularImpulseY += d_y;
  m_dRelativeAngularImpulseZ += d_z;
  m_bImpulsesAdded = true;
}

void CPhysicsObject::AddAbsolutLinearImpulse(double d_x, double d_y, double d_z) {
  m_dAbsolutLinearImpulseX += d_x;
  m_dAbsolutLinearImpulseY += d_y;
  m_dAbsolutLinearImpulseZ += d_z;
  m_bImpulsesAdded = true;
}

void CPhysicsObject::AddAbsolutAngularImpulse(double d_x, double d_y, double d_z) {
  m_dAbsolutAngularImpulseX += d_x;
  m_dAbsolutAngularImpulseY += d_y;
  m_dAbsolutAngularImpulseZ += d_z;
  m_bImpulsesAdded = true;
}

void CPhysicsObject::ProcessImpulses(double d_timestep) {
  // Nothing added since the last clear: nothing to push or clear.
  if (!m_bImpulsesAdded) return;
  m_bImpulsesAdded = false;
  // Multiplied by the step, not divided: the accumulated values are rates.
  auto push_and_clear = [this, d_timestep](BodyAdder add, double& d_x, double& d_y,
                                           double& d_z) {
    if (AnyNonZero(d_x, d_y, d_z))
      Push(add, d_x * d_timestep, d_y * d_timestep, d_z * d_timestep);
    d_x = d_y = d_z = 0.0;
  };
  push_and_clear(dBodyAddRelForce, m_dRelativeLinearImpulseX, m_dRelativeLinearImpulseY,
                 m_dRelativeLinearImpulseZ);
  push_and_clear(dBodyAddRelTorque, m_dRelativeAngularImpulseX, m_dRelativeAngularImpulseY,
                 m_dRelativeAngularImpulseZ);
  push_and_clear(dBodyAddForce, m_dAbsolutLinearImpulseX, m_dAbsolutLinearImpulseY,
                 m_dAbsolutLinearImpulseZ);
  push_and_clear(dBodyAddTorque, m_dAbsolutAngularImpulseX, m_dAbsolutAngularImpulseY,
                 m_dAbsolutAngularImpulseZ);
}

void CPhysicsObject::WakeFor(double d_x, double d_y, double d_z) {
  // A resting body is disabled by the world's auto-disable and would ignore
  // every later push: a push that is not nothing wakes it. Only a sleeping
  // one: enabling restarts the idle count, so an awake body pushed every
  // step (by its own drag, say) could otherwise never come to rest.
  if (AnyNonZero(d_x, d_y, d_z) && !dBodyIsEnabled(m_nBody)) dBodyEnable(m_nBody);
}

void CPhysicsObject::ForgetPhysicsHandles() {
  m_nBody = nullptr;
  m_nGeom = nullptr;
}
