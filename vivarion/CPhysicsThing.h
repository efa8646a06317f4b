#ifndef VIVARION_CPHYSICSTHING_H
#define VIVARION_CPHYSICSTHING_H

#include "CPhysicsObject.h"

namespace quarvel {
class QVThing;
}

// A rigid body bound to an engine thing of the same identifier.
class CPhysicsThing : public CPhysicsObject {
 public:
  CPhysicsThing();
  ~CPhysicsThing() override;
  bool Init() override;
  void SetPos(double d_x, double d_y, double d_z) override;
  void SetRotation(double d_x, double d_y, double d_z) override;
  quarvel::QVThing* GetQVThing();
};

#endif
