#ifndef VIVARION_CPHYSICSOBJECT_H
#define VIVARION_CPHYSICSOBJECT_H

#include <ode/ode.h>

#include "CSimObject.h"
#include "quarvel/QVRange.h"

// A simulated object that is also a rigid body: a sphere or box shape in the
// world runner's collision space and, with a mass or a density, a body the
// physics world moves. Forces act at once; impulses gather during a frame
// and act at the next physics step.
class CPhysicsObject : public CSimObject {
 public:
  static constexpr unsigned int SPHERE_GEOMETRY = 0;
  static constexpr unsigned int BOX_GEOMETRY = 1;

  CPhysicsObject();
  ~CPhysicsObject() override;
  // Also destroys the body and the shape, which the object owns.
  void Destroy() override;
  // After CWorld::Init with physics on. CSimObject's Init first (false, and
  // not registered, when it fails); then an active object gets its shape
  // and, with a density or else a mass above 0 and sizes above 0, a body;
  // otherwise the shape is static. It starts unrotated in the physics world.
  // False for another geometry code, a negative size, a position that is
  // not a number (said on standard error) or no physics world: the object
  // then stays registered without shape or body.
  bool Init() override;

  // Box edge lengths in world units; a sphere, and the mass of either shape,
  // take half of X as radius. Sizes, mass, density and geometry are read by
  // Init; the density wins over the mass.
  // A size, mass or density above 0 must lie in its range below, or the
  // call is refused with one line on standard error and nothing changes:
  // further out the physics world aborts the process (a mass or inertia it
  // cannot invert or normalise). 0 or less, or NaN, is taken as before: no
  // extent or no body, and Init refuses a negative or NaN size.
  static constexpr quarvel::QVRange SIZE_RANGE{"size", 1e-9, 1e9, quarvel::QVRange::kPositive};
  static constexpr quarvel::QVRange MASS_RANGE{"mass", 1e-12, 1e24, quarvel::QVRange::kPositive};
  static constexpr quarvel::QVRange DENSITY_RANGE{"density", 1e-12, 1e12,
                                                  quarvel::QVRange::kPositive};
  void SetSize(double d_x, double d_y, double d_z);
  double GetSizeX() const { return m_fSizeX; }
  double GetSizeY() const { return m_fSizeY; }
  double GetSizeZ() const { return m_fSizeZ; }
  double GetMass() const { return m_dMass; }
  double GetDensity() const { return m_dDensity; }
  void SetMass(double d_mass);
  void SetDensity(double d_density);
  void SetGeometry(unsigned int n_geometry) { m_nGeometry = n_geometry; }
  // Null until Init makes them, without a body for a static shape, and
  // after Destroy or the world runner's tear-down.
  dGeomID GetGeom() const { return m_nGeom; }
  dBodyID GetBody() const { return m_nBody; }

  // Act on the body now, in the world frame or (Relative) the body's. A
  // magnitude of MAX_FORCE or more, or not a number, is dropped, as is
  // anything without a body.
  void ApplyForce(double d_x, double d_y, double d_z);
  void ApplyTorque(double d_x, double d_y, double d_z);
  void ApplyRelativeForce(double d_x, double d_y, double d_z);
  void ApplyRelativeTorque(double d_x, double d_y, double d_z);

  // Gathered until the next physics step, which applies them multiplied by
  // the time step and clears them (impulses added while physics is off wait).
  void AddRelativeLinearImpulse(double d_x, double d_y, double d_z);
  void AddRelativeAngularImpulse(double d_x, double d_y, double d_z);
  void AddAbsolutLinearImpulse(double d_x, double d_y, double d_z);
  void AddAbsolutAngularImpulse(double d_x, double d_y, double d_z);
  // Applies the gathered values times d_timestep (seconds), then clears them.
  void ProcessImpulses(double d_timestep);

  // The velocities are a cache beside the body: the physics step refreshes
  // it, the setters write only the cache, the drag step reads it.
  double GetLinearVelocityX() const { return m_dLinearVelocityX; }
  double GetLinearVelocityY() const { return m_dLinearVelocityY; }
  double GetLinearVelocityZ() const { return m_dLinearVelocityZ; }
  double GetAngularVelocityX() const { return m_dAngularVelocityX; }
  double GetAngularVelocityY() const { return m_dAngularVelocityY; }
  double GetAngularVelocityZ() const { return m_dAngularVelocityZ; }
  void SetLinearVelocityX(double d_value) { m_dLinearVelocityX = d_value; }
  void SetLinearVelocityY(double d_value) { m_dLinearVelocityY = d_value; }
  void SetLinearVelocityZ(double d_value) { m_dLinearVelocityZ = d_value; }
  void SetAngularVelocityX(double d_value) { m_dAngularVelocityX = d_value; }
  void SetAngularVelocityY(double d_value) { m_dAngularVelocityY = d_value; }
  void SetAngularVelocityZ(double d_value) { m_dAngularVelocityZ = d_value; }

  // Above 0, each physics step adds a drag impulse of -sign(v) v^2 times the
  // constant for every cached velocity component v.
  void SetLinearDragConstant(double d_value) { m_dLinearDragConstant = d_value; }
  void SetAngularDragConstant(double d_value) { m_dAngularDragConstant = d_value; }
  double GetLinearDragConstant() const { return m_dLinearDragConstant; }
  double GetAngularDragConstant() const { return m_dAngularDragConstant; }

 private:
  friend class CWorld;

  static constexpr double MAX_FORCE = 1e10;

  // One of ODE's force and torque adders.
  typedef void (*BodyAdder)(dBodyID, dReal, dReal, dReal);

  static bool IsApplicable(double d_x, double d_y, double d_z);
  // A force or torque below the limit, through `add`; it wakes the body.
  void Push(BodyAdder add, double d_x, double d_y, double d_z);
  bool CreateShape(dSpaceID n_space, dReal d_radius);
  void WakeFor(double d_x, double d_y, double d_z);
  // The world runner's tear-down destroyed the space and the world, and
  // with them this object's shape and body.
  void ForgetPhysicsHandles();

  double m_fSizeX, m_fSizeY, m_fSizeZ;
  double m_dMass;
  double m_dDensity;
  dGeomID m_nGeom;
  dBodyID m_nBody;
  dMass m_nMass;
  unsigned int m_nGeometry;
  double m_dRelativeLinearImpulseX, m_dRelativeLinearImpulseY, m_dRelativeLinearImpulseZ;
  double m_dRelativeAngularImpulseX, m_dRelativeAngularImpulseY, m_dRelativeAngularImpulseZ;
  double m_dAbsolutLinearImpulseX, m_dAbsolutLinearImpulseY, m_dAbsolutLinearImpulseZ;
  double m_dAbsolutAngularImpulseX, m_dAbsolutAngularImpulseY, m_dAbsolutAngularImpulseZ;
  double m_dLinearVelocityX, m_dLinearVelocityY, m_dLinearVelocityZ;
  double m_dAngularVelocityX, m_dAngularVelocityY, m_dAngularVelocityZ;
  double m_dLinearDragConstant;
  double m_dAngularDragConstant;
  // An impulse was added since the accumulators were last cleared.
  bool m_bImpulsesAdded;

  // How the physics copy-back gives this object its pose: through its
  // virtual SetPos and SetRotation, which a subclass may override, or, for
  // the library's own classes, directly. Decided at the first copy-back.
  enum class PoseCopy { kUndecided, kDirect, kThroughHooks };
  PoseCopy m_ePoseCopy;
  // The last orientation the direct copy converted, and its angles: a body
  // at rest is not converted again.
  bool m_bConverted;
  dQuaternion m_LastQuaternion;
  double m_dLastRotationX, m_dLastRotationY, m_dLastRotationZ;
  // Set when that quaternion came from a static shape's matrix, kept here.
  bool m_bStaticRotationKept;
  dMatrix3 m_LastStaticRotation;
};

#endif
