/*
 * Builds the threshold component, whose type depends on its aggregator flag; a clone takes over
 * the four settings but not the accumulated input.
 */
#include "quarvel/nodeloom/QVNLComponentThreshold.h"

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
  // The setter also gives the copy its type: with true it becomes AGREGATOR instead of the
  // constructor's VANILLA.
  copy->SetAggregator(m_bAggregator);
  copy->SetThreshold(m_fThreshold);
  return copy;
}

std::string QVNLComponentThreshold::HumanReadable() {
  return m_bAggregator ? "AGG THRESHOLD" : "THRESHOLD";
}

void QVNLComponentThreshold::SetAggregator(bool b_aggregator) {
  m_bAggregator = b_aggregator;
  m_nComponentType = b_aggregator ? AGREGATOR : VANILLA;
  // Signalled on each call, even when the flag keeps its value.
  QVNLChanged();
}

}  // namespace quarvel
