#include "quarvel/nodeloom/INLComponent.h"

#include "quarvel/nodeloom/QVNLBusyScope.h"
#include "quarvel/nodeloom/QVNLConnection.h"
#include "quarvel/qvlifetime.h"

namespace quarvel {

INLComponent* INLComponent::Clone(int /*n_target_id*/) { return nullptr; }

void INLComponent::ProcessRescursiveInputs() {
  if (m_RecursiveInputList.empty()) return;
  // Walk a copy, since an override of AddInput may queue values meanwhile;
  // the list is emptied afterwards, those included. If a call throws, every
  // pending value stays listed.
  const std::list<float> pending(m_RecursiveInputList);
  for (float value : pending) AddInput(value, false);
  m_RecursiveInputList.clear();
}

QVNLAction* INLComponent::Compute() { return nullptr; }

std::string INLComponent::HumanReadable() { return "no name"; }

INLComponent::~INLComponent() {
  QVNotifyDestroyed(this);
  QVNLBusyScope::Forget(this);
  QVNLChanged();
  m_Connections.clear();
  m_RecursiveInputList.clear();
}

void INLComponent::InitComponent(bool b_parameter) {
  m_bParameter = b_parameter;
  m_nParameterValue = -1;
  m_fInput = 0.0f;
  m_fOutput = 0.0f;
}

void INLComponent::AddConnection(QVNLConnection* p_connection) {
  // A null entry would be dereferenced by every walk over the list.
  if (!p_connection) return;
  m_Connections.push_back(p_connection);
  QVNLChanged();
}

void INLComponent::RemoveConnection(QVNLConnection* p_connection) {
  if (!p_connection) return;
  for (auto it = m_Connections.begin(); it != m_Connections.end(); ++it) {
    const QVNLConnection* listed = *it;
    if (listed && listed->GetXOrig() == p_connection->GetXOrig() &&
        listed->GetYOrig() == p_connection->GetYOrig() &&
        listed->GetXDest() == p_connection->GetXDest() &&
        listed->GetYDest() == p_connection->GetYDest()) {
      m_Connections.erase(it);
      QVNLChanged();
      return;
    }
  }
}

void INLComponent::ForgetConnection(QVNLConnection* p_connection) {
  const std::size_t n_listed = m_Connections.size();
  m_Connections.remove(p_connection);
  if (m_Connections.size() != n_listed) QVNLChanged();
}

QVNLConnection* INLComponent::GetConnectionByTarget(unsigned int n_x, unsigned int n_y) {
  for (QVNLConnection* connection : m_Connections) {
    if (connection && connection->GetXDest() == n_x && connection->GetYDest() == n_y) {
      return connection;
    }
  }
  return nullptr;
}

}  // namespace quarvel
