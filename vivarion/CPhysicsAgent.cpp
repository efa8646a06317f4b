/*
 * Sets the agent's type code and announces its destruction.
 */
#include "CPhysicsAgent.h"

#include "quarvel/qvlifetime.h"

CPhysicsAgent::CPhysicsAgent() : CAgentBound<CPhysicsObject>(TYPE_PHYSICSAGENT) {}

// Runs before the base destructors.
CPhysicsAgent::~CPhysicsAgent() { quarvel::QVNotifyDestroyed(this); }
