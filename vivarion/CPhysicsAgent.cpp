#include "CPhysicsAgent.h"

#include "quarvel/QVAgent.h"
#include "quarvel/qvlifetime.h"

CPhysicsAgent::CPhysicsAgent() : m_bDead(false) {
  m_pQVObject = new quarvel::QVAgent(m_nID);
  m_nType = TYPE_PHYSICSAGENT;
}

// The engine agent is not ours to destroy: the world runner has the engine
// world remove it together with this object.
CPhysicsAgent::~CPhysicsAgent() { quarvel::QVNotifyDestroyed(this); }

bool CPhysicsAgent::Init() {
  if (!m_bInitialized && !CPhysicsObject::Init()) return false;
  if (quarvel::QVAgent* p_agent = GetQVAgent()) {
    p_agent->Init();
    NoteQVObjectRegistration();
  }
  return true;
}

void CPhysicsAgent::SetPos(double d_x, double d_y, double d_z) {
  CSimObject::SetPos(d_x, d_y, d_z);
  SetQVObjectPosition(d_x, d_y, d_z);
}

void CPhysicsAgent::SetRotation(double d_x, double d_y, double d_z) {
  CSimObject::SetRotation(d_x, d_y, d_z);
  SetQVObjectRotation(d_x, d_y, d_z);
}

void CPhysicsAgent::Reproduce() {}

void CPhysicsAgent::Die() { m_bDead = true; }

bool CPhysicsAgent::IsDead() {
  // An engine agent the engine step destroyed leaves this agent dead too,
  // so that the frame loop's sweep removes it.
  if (CheckQVObjectLost()) m_bDead = true;
  return m_bDead;
}

void CPhysicsAgent::SetName(const std::string& str_name) {
  if (quarvel::QVAgent* p_agent = GetQVAgent()) p_agent->SetName(str_name);
}

quarvel::QVAgent* CPhysicsAgent::GetQVAgent() {
  return static_cast<quarvel::QVAgent*>(GetLiveQVObject());
}
