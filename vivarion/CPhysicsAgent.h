#ifndef VIVARION_CPHYSICSAGENT_H
#define VIVARION_CPHYSICSAGENT_H

#include "CAgentBound.h"

// A rigid body bound to an engine agent of the same identifier.
class CPhysicsAgent : public CAgentBound<CPhysicsObject> {
 public:
  CPhysicsAgent();
  ~CPhysicsAgent() override;
};

#endif
