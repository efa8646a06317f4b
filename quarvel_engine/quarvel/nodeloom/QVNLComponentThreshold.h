#ifndef QUARVEL_NODELOOM_QVNLCOMPONENTTHRESHOLD_H
#define QUARVEL_NODELOOM_QVNLCOMPONENTTHRESHOLD_H

#include <cmath>
#include <string>

#include "quarvel/nodeloom/INLComponent.h"

namespace quarvel {

// Fires +1 or -1 (or, with direct output, the input limited to [-1, 1]) when
// the input, or its magnitude when symmetrical, reaches the threshold. As an
// aggregator it sums inputs only while aggregating and keeps them through
// the per-object resets.
class QVNLComponentThreshold : public INLComponent {
 public:
  QVNLComponentThreshold();
  ~QVNLComponentThreshold() override;

  // A new default component, owned by the caller.
  static QVNLComponentThreshold* Create();

  INLComponent* Clone(int n_target_id) override;
  void Reset(bool b_reset_agregators) override {
    if (m_bAggregator && !b_reset_agregators) return;
    m_fInput = 0.0f;
    m_fOutput = 0.0f;
  }
  void AddInput(float f_input, bool b_aggregation) override {
    if (m_bAggregator && !b_aggregation) return;
    m_fInput += f_input;
  }
  // Written as selects: which way it goes depends on each object seen.
  QVNLAction* Compute() override {
    const float in = m_fInput;
    const float level = m_bSymmetrical && in < 0.0f ? -in : in;
    const bool fires = !(level < m_fThreshold) && !std::isnan(level) && !std::isnan(m_fThreshold);
    const float high = m_bDirectOutput && !(in > 1.0f) ? in : 1.0f;
    const float low = m_bDirectOutput && !(in < -1.0f) ? in : -1.0f;
    m_fOutput = fires ? (in > 0.0f ? high : low) : 0.0f;
    return nullptr;
  }
  std::string HumanReadable() override;

  void SetSymmetrical(bool b_symmetrical) { m_bSymmetrical = b_symmetrical; }
  void SetDirectOutput(bool b_direct_output) { m_bDirectOutput = b_direct_output; }
  // Also switches the component type between AGREGATOR and VANILLA; a think
  // step notices the change.
  void SetAggregator(bool b_aggregator);
  void SetThreshold(float f_threshold) { m_fThreshold = f_threshold; }

 protected:
  bool m_bSymmetrical = true;
  bool m_bDirectOutput = false;
  bool m_bAggregator = false;
  float m_fThreshold = 0.01f;
};

}  // namespace quarvel

#endif
