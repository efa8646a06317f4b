#include "quarvel/nodeloom/QVNLComponentMax.h"

#include "quarvel/qvlifetime.h"

namespace quarvel {

namespace {
constexpr float kNoMax = -1000000000.0f;
}

QVNLComponentMax::QVNLComponentMax() {
  m_nComponentType = AGREGATOR;
  InitComponent(false);
}

QVNLComponentMax::~QVNLComponentMax() { QVNotifyDestroyed(this); }

QVNLComponentMax* QVNLComponentMax::Create() { return new QVNLComponentMax(); }

INLComponent* QVNLComponentMax::Clone(int /*n_target_id*/) { return new QVNLComponentMax(); }

void QVNLComponentMax::Reset(bool b_reset_agregators) {
  INLComponent::Reset(b_reset_agregators);
  if (b_reset_agregators) m_fMax = kNoMax;
}

QVNLAction* QVNLComponentMax::Compute() {
  if (m_fInput > m_fMax) {
    m_fMax = m_fInput;
    m_fOutput = 1.0f;
  } else {
    m_fOutput = m_fInput == m_fMax ? 1.0f : 0.0f;
  }
  return nullptr;
}

std::string QVNLComponentMax::HumanReadable() { return "MAX"; }

}  // namespace quarvel
