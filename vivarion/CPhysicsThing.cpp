/*
 * Constructs bodies under the TYPE_PHYSICSTHING kind code and calls QVNotifyDestroyed on
 * destruction.
 */
#include "CPhysicsThing.h"

#include "quarvel/qvlifetime.h"

CPhysicsThing::CPhysicsThing() : CEngineBound<CPhysicsObject, quarvel::QVThing>(TYPE_PHYSICSTHING) {}

CPhysicsThing::~CPhysicsThing() { quarvel::QVNotifyDestroyed(this); }
