#include "quarvel/nodeloom/QVNLComponentNot.h"

#include "quarvel/qvlifetime.h"

namespace quarvel {

QVNLComponentNot::QVNLComponentNot() {
  m_nComponentType = VANILLA;
  InitComponent(false);
}

QVNLComponentNot::~QVNLComponentNot() { QVNotifyDestroyed(this); }

QVNLComponentNot* QVNLComponentNot::Create() { return new QVNLComponentNot(); }

INLComponent* QVNLComponentNot::Clone(int /*n_target_id*/) { return new QVNLComponentNot(); }

QVNLAction* QVNLComponentNot::Compute() {
  m_fOutput = m_fInput == 0.0f ? 1.0f : 0.0f;
  return nullptr;
}

std::string QVNLComponentNot::HumanReadable() { return "NOT"; }

}  // namespace quarvel
