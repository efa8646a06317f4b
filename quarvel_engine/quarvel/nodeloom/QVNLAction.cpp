/*
 * Supplies the default behaviour of grid actions: the activation and execution hooks do nothing
 * and execution is permitted, so a subclass overrides just what it needs. A name given to
 * SetBaseName shows in HumanReadable only after UpdateName has copied it to m_strName.
 */
#include "quarvel/nodeloom/QVNLAction.h"

#include <utility>

#include "quarvel/qvlifetime.h"

namespace quarvel {

QVNLAction::QVNLAction() {
  m_bOwnedByList = true;
  m_bOwnedByAgent = false;
}

QVNLAction::~QVNLAction() { QVNotifyDestroyed(this); }

void QVNLAction::UpdateName() { m_strName = m_strBaseName; }

void QVNLAction::OnActivate(QVAgentInterface* /*p_agent_int*/) {}

void QVNLAction::OnDeactivate(QVAgentInterface* /*p_agent_int*/) {}

void QVNLAction::OnExecute(QVAgentInterface* /*p_agent_int*/) {}

void QVNLAction::CloneAction(QVNLAction* p_action) {
  // With a null source this action keeps its current values.
  if (!p_action) return;
  m_fClassification = p_action->m_fClassification;
  m_bParameter = p_action->m_bParameter;
  m_fActivationValue = p_action->m_fActivationValue;
  m_fPleasure = p_action->m_fPleasure;
}

std::string QVNLAction::HumanReadable() { return m_strName; }

bool QVNLAction::CanExecute(QVAgentInterface* /*p_agent_int*/) { return true; }

void QVNLAction::SetBaseName(std::string str_base_name) { m_strBaseName = std::move(str_base_name); }

}  // namespace quarvel
