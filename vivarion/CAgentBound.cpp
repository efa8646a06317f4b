#include "CAgentBound.h"

#include "quarvel/QVAgent.h"

template <typename Base>
CAgentBound<Base>::CAgentBound(unsigned int n_type)
    : CEngineBound<Base, quarvel::QVAgent>(n_type), m_bDead(false) {}

template <typename Base>
void CAgentBound<Base>::Reproduce() {}

template <typename Base>
void CAgentBound<Base>::Die() {
  m_bDead = true;
}

template <typename Base>
bool CAgentBound<Base>::IsDead() {
  // An engine agent the engine step destroyed leaves this agent dead too,
  // so that the frame loop's sweep removes it.
  if (this->CheckQVObjectLost()) m_bDead = true;
  return m_bDead;
}

template <typename Base>
void CAgentBound<Base>::SetName(const std::string& str_name) {
  if (quarvel::QVAgent* p_agent = GetQVAgent()) p_agent->SetName(str_name);
}

template <typename Base>
quarvel::QVAgent* CAgentBound<Base>::GetQVAgent() {
  return this->GetEngineObject();
}

template class CAgentBound<CSimObject>;
template class CAgentBound<CPhysicsObject>;
