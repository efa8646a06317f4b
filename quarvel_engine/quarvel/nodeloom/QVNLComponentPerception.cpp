/*
 * Ties a grid cell to an agent's perception, whose parameter flag decides the cell's type, and
 * rebinds by name when cloned for another agent.
 */
#include "quarvel/nodeloom/QVNLComponentPerception.h"

#include "quarvel/QVAgent.h"
#include "quarvel/QVWorld.h"
#include "quarvel/nodeloom/QVNLPerception.h"
#include "quarvel/qvlifetime.h"

namespace quarvel {

QVNLComponentPerception::~QVNLComponentPerception() { QVNotifyDestroyed(this); }

QVNLComponentPerception* QVNLComponentPerception::Create() { return new QVNLComponentPerception(); }

INLComponent* QVNLComponentPerception::Clone(int n_target_id) {
  QVNLComponentPerception* copy = new QVNLComponentPerception();
  QVNLPerception* target = nullptr;
  if (m_pPerception) {
    QVAgent* agent = dynamic_cast<QVAgent*>(QVWorld::GetInstance()->GetObject(n_target_id));
    if (agent) target = dynamic_cast<QVNLPerception*>(agent->GetPerception(m_pPerception->GetName()));
  }
  if (target) {
    copy->SetPerception(target);
  } else {
    // Unbound, but still the same kind of cell for generating grids.
    copy->InitComponent(m_bParameter);
    // InitComponent does not touch the type, so without this line an unbound copy of an
    // EXTERNALPERCEPTION cell would remain VANILLA.
    copy->m_nComponentType = m_nComponentType;
  }
  // Must come after the binding, since both branches above set the parameter value to -1; on a
  // bound copy it also reaches the target perception.
  copy->SetParameterValue(m_nParameterValue);
  return copy;
}

std::string QVNLComponentPerception::HumanReadable() {
  return m_pPerception ? m_pPerception->GetName() : INLComponent::HumanReadable();
}

void QVNLComponentPerception::SetPerception(QVNLPerception* p_perception) {
  m_pPerception = p_perception;
  // A null perception unbinds the cell and makes it INTERNALPERCEPTION without a parameter.
  const bool with_parameter = p_perception && p_perception->HasParameter();
  InitComponent(with_parameter);
  m_nComponentType = with_parameter ? EXTERNALPERCEPTION : INTERNALPERCEPTION;
}

}  // namespace quarvel
