#include "CThing.h"

#include "quarvel/QVThing.h"
#include "quarvel/qvlifetime.h"

CThing::CThing() {
  m_pQVObject = new quarvel::QVThing(m_nID);
  m_nType = TYPE_THING;
}

// The engine thing is not ours to destroy: the world runner has the engine
// world remove it together with this object.
CThing::~CThing() { quarvel::QVNotifyDestroyed(this); }

bool CThing::Init() {
  if (!m_bInitialized && !CSimObject::Init()) return false;
  if (quarvel::QVThing* p_thing = GetQVThing()) {
    p_thing->Init();
    NoteQVObjectRegistration();
  }
  return true;
}

void CThing::SetPos(double d_x, double d_y, double d_z) {
  CSimObject::SetPos(d_x, d_y, d_z);
  SetQVObjectPosition(d_x, d_y, d_z);
}

void CThing::SetRotation(double d_x, double d_y, double d_z) {
  CSimObject::SetRotation(d_x, d_y, d_z);
  SetQVObjectRotation(d_x, d_y, d_z);
}

quarvel::QVThing* CThing::GetQVThing() {
  return static_cast<quarvel::QVThing*>(GetLiveQVObject());
}
