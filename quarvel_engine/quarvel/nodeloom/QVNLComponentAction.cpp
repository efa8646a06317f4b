#include "quarvel/nodeloom/QVNLComponentAction.h"

#include "quarvel/QVAgent.h"
#include "quarvel/QVWorld.h"
#include "quarvel/nodeloom/QVNLAction.h"
#include "quarvel/qvlifetime.h"

namespace quarvel {

QVNLComponentAction::QVNLComponentAction() { m_nComponentType = ACTION; }

QVNLComponentAction::~QVNLComponentAction() { QVNotifyDestroyed(this); }

QVNLComponentAction* QVNLComponentAction::Create() { return new QVNLComponentAction(); }

INLComponent* QVNLComponentAction::Clone(int n_target_id) {
  QVNLComponentAction* copy = new QVNLComponentAction();
  QVNLAction* target = nullptr;
  if (m_pAction) {
    QVAgent* agent = dynamic_cast<QVAgent*>(QVWorld::GetInstance()->GetObject(n_target_id));
    if (agent) target = dynamic_cast<QVNLAction*>(agent->GetAction(m_pAction->GetName()));
  }
  copy->Init(target);
  return copy;
}

QVNLAction* QVNLComponentAction::Compute() {
  m_fOutput = m_fInput;
  if (!m_pAction) return nullptr;
  m_pAction->SetActivationValue(m_fInput);
  // NaN counts as not 0.
  return m_fInput != 0.0f ? m_pAction : nullptr;
}

std::string QVNLComponentAction::HumanReadable() {
  return m_pAction ? m_pAction->GetName() : INLComponent::HumanReadable();
}

void QVNLComponentAction::Init(QVNLAction* p_action) {
  m_pAction = p_action;
  InitComponent(false);
}

}  // namespace quarvel
