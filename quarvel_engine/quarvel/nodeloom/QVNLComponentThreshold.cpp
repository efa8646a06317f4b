#include "quarvel/nodeloom/QVNLComponentThreshold.h"

#include <cmath>

#include "quarvel/qvlifetime.h"

namespace quarvel {

QVNLComponentThreshold::QVNLComponentThreshold() {
  m_nComponentType = VANILLA;
  InitComponent(false);
}

QVNLComponentThreshold::~QVNLComponentThreshold() { QVNotifyDestroyed(this); }

QVNLComponentThreshold* QVNLComponentThreshold::Create() { return new QVNLComponentThreshold(); }

INLComponent* QVNLComponentThreshold::Clone(int /*n_target_id*/) {
  QVNLComponentThreshold* copy = new QVNLComponentThreshold();
  copy->SetSymmetrical(m_bSymmetrical);
  copy->SetDirectOutput(m_bDirectOutput);
  copy->SetAggregator(m_bAggregator);
  copy->SetThreshold(m_fThreshold);
  return copy;
}

void QVNLComponentThreshold::Reset(bool b_reset_agregators) {
  if (m_bAggregator && !b_reset_agregators) return;
  m_fInput = 0.0f;
  m_fOutput = 0.0f;
}

void QVNLComponentThreshold::AddInput(float f_input, bool b_aggregation) {
  if (m_bAggregator && !b_aggregation) return;
  m_fInput += f_input;
}

QVNLAction* QVNLComponentThreshold::Compute() {
  float level = m_fInput;
  if (m_bSymmetrical && m_fInput < 0.0f) level = -m_fInput;
  if (level < m_fThreshold || std::isnan(level) || std::isnan(m_fThreshold)) {
    m_fOutput = 0.0f;
  } else if (m_fInput > 0.0f) {
    m_fOutput = (m_bDirectOutput && !(m_fInput > 1.0f)) ? m_fInput : 1.0f;
  } else {
    m_fOutput = (m_bDirectOutput && !(m_fInput < -1.0f)) ? m_fInput : -1.0f;
  }
  return nullptr;
}

std::string QVNLComponentThreshold::HumanReadable() {
  return m_bAggregator ? "AGG THRESHOLD" : "THRESHOLD";
}

void QVNLComponentThreshold::SetAggregator(bool b_aggregator) {
  m_bAggregator = b_aggregator;
  m_nComponentType = b_aggregator ? AGREGATOR : VANILLA;
}

}  // namespace quarvel
