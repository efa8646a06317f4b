#ifndef VIVARION_CPHYSICSTHING_H
#define VIVARION_CPHYSICSTHING_H

#include "CEngineBound.h"

// A rigid body bound to an engine thing of the same identifier.
class CPhysicsThing : public CEngineBound<CPhysicsObject, quarvel::QVThing> {
 public:
  CPhysicsThing();
  ~CPhysicsThing() override;
  quarvel::QVThing* GetQVThing() { return GetEngineObject(); }
};

#endif
