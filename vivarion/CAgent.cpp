#include "CAgent.h"

#include "quarvel/QVAgent.h"
#include "quarvel/qvlifetime.h"

CAgent::CAgent() : m_bDead(false) {
  m_pQVObject = new quarvel::QVAgent(m_nID);
  m_nType = TYPE_AGENT;
}

// The engine agent is not ours to destroy: the world runner has the engine
// world remove it together with this object.
CAgent::~CAgent() { quarvel::QVNotifyDestroyed(this); }

bool CAgent::Init() {
  if (!m_bInitialized && !CSimObject::Init()) return false;
  if (quarvel::QVAgent* p_agent = GetQVAgent()) {
    p_agent->Init();
    NoteQVObjectRegistration();
  }
  return true;
}

void CAgent::SetPos(double d_x, double d_y, double d_z) {
  CSimObject::SetPos(d_x, d_y, d_z);
  SetQVObjectPosition(d_x, d_y, d_z);
}

void CAgent::SetRotation(double d_x, double d_y, double d_z) {
  CSimObject::SetRotation(d_x, d_y, d_z);
  SetQVObjectRotation(d_x, d_y, d_z);
}

void CAgent::Reproduce() {}

void CAgent::Die() { m_bDead = true; }

bool CAgent::IsDead() {
  // An engine agent the engine step destroyed leaves this agent dead too,
  // so that the frame loop's sweep removes it.
  if (CheckQVObjectLost()) m_bDead = true;
  return m_bDead;
}

void CAgent::SetName(const std::string& str_name) {
  if (quarvel::QVAgent* p_agent = GetQVAgent()) p_agent->SetName(str_name);
}

quarvel::QVAgent* CAgent::GetQVAgent() {
  return static_cast<quarvel::QVAgent*>(GetLiveQVObject());
}
