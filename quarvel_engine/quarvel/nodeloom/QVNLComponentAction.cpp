/*
 * Ties a grid cell to an agent's action and, when the cell is cloned for another agent, looks up
 * that agent's own action by name.
 */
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
    // A result that is null or not a grid action becomes null here, which leaves the copy unbound.
    if (agent) target = dynamic_cast<QVNLAction*>(agent->GetAction(m_pAction->GetName()));
  }
  copy->Init(target);
  return copy;
}

std::string QVNLComponentAction::HumanReadable() {
  return m_pAction ? m_pAction->GetName() : INLComponent::HumanReadable();
}

void QVNLComponentAction::Init(QVNLAction* p_action) {
  m_pAction = p_action;
  // An action cell has no parameter; this also zeroes input and output, so rebinding drops
  // accumulated input.
  InitComponent(false);
}

}  // namespace quarvel
