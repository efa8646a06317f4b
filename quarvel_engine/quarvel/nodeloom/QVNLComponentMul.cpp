#include "quarvel/nodeloom/QVNLComponentMul.h"

#include "quarvel/qvlifetime.h"

namespace quarvel {

QVNLComponentMul::QVNLComponentMul() {
  m_nComponentType = VANILLA;
  InitComponent(false);
}

QVNLComponentMul::~QVNLComponentMul() { QVNotifyDestroyed(this); }

QVNLComponentMul* QVNLComponentMul::Create() { return new QVNLComponentMul(); }

INLComponent* QVNLComponentMul::Clone(int /*n_target_id*/) { return new QVNLComponentMul(); }

void QVNLComponentMul::AddInput(float f_input, bool /*b_aggregation*/) {
  if (m_bFirstInput) {
    m_fInput = f_input;
    m_bFirstInput = false;
  } else {
    m_fInput = m_fInput * f_input;
  }
}

void QVNLComponentMul::Reset(bool b_reset_agregators) {
  INLComponent::Reset(b_reset_agregators);
  m_bFirstInput = true;
}

QVNLAction* QVNLComponentMul::Compute() {
  m_bFirstInput = true;
  m_fOutput = m_fInput;
  return nullptr;
}

std::string QVNLComponentMul::HumanReadable() { return "MUL"; }

}  // namespace quarvel
