/*
 * Pairs a simulated object with an engine object under the same identifier: the constructor
 * creates it, Init registers it, and each pose set here goes to both sides.
 */
#include "CEngineBound.h"

#include "quarvel/QVAgent.h"
#include "quarvel/QVThing.h"

template <typename Base, typename Engine>
CEngineBound<Base, Engine>::CEngineBound(unsigned int n_type) {
  this->HoldQVObject(new Engine(this->m_nID));
  this->m_nType = static_cast<int>(n_type);
}

template <typename Base, typename Engine>
bool CEngineBound<Base, Engine>::Init() {
  // A failing Base::Init leaves the engine object unregistered; on an initialised object the base
  // step is skipped.
  if (!this->m_bInitialized && !Base::Init()) return false;
  if (Engine* p_engine = GetEngineObject()) {
    p_engine->Init();
    this->NoteQVObjectRegistration();
  }
  return true;
}

// The body and the shape are not moved: after Init the physics world owns a
// physical kind's pose.
template <typename Base, typename Engine>
void CEngineBound<Base, Engine>::SetPos(double d_x, double d_y, double d_z) {
  // Naming CSimObject instead of Base passes over whatever CPhysicsObject does for a new position.
  CSimObject::SetPos(d_x, d_y, d_z);
  this->SetQVObjectPosition(d_x, d_y, d_z);
}

template <typename Base, typename Engine>
void CEngineBound<Base, Engine>::SetRotation(double d_x, double d_y, double d_z) {
  CSimObject::SetRotation(d_x, d_y, d_z);
  this->SetQVObjectRotation(d_x, d_y, d_z);
}

template <typename Base, typename Engine>
Engine* CEngineBound<Base, Engine>::GetEngineObject() {
  // The downcast holds because the constructor hands HoldQVObject an Engine.
  return static_cast<Engine*>(this->GetLiveQVObject());
}

template class CEngineBound<CSimObject, quarvel::QVAgent>;
template class CEngineBound<CPhysicsObject, quarvel::QVAgent>;
template class CEngineBound<CSimObject, quarvel::QVThing>;
template class CEngineBound<CPhysicsObject, quarvel::QVThing>;
