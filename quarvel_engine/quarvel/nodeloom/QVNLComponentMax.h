#ifndef QUARVEL_NODELOOM_QVNLCOMPONENTMAX_H
#define QUARVEL_NODELOOM_QVNLCOMPONENTMAX_H

#include <string>

#include "quarvel/nodeloom/INLComponent.h"

namespace quarvel {

// Marks the visible object with the largest input: the running maximum
// survives the per-object resets, so after the first sweep it holds the
// largest input of all objects and outputs 1 only for those reaching it.
class QVNLComponentMax : public INLComponent {
 public:
  QVNLComponentMax();
  ~QVNLComponentMax() override;

  // A new default component, owned by the caller.
  static QVNLComponentMax* Create();

  INLComponent* Clone(int n_target_id) override;
  void Reset(bool b_reset_agregators) override {
    INLComponent::Reset(b_reset_agregators);
    if (b_reset_agregators) m_fMax = kNoMax;
  }
  QVNLAction* Compute() override {
    const bool above = m_fInput > m_fMax;
    m_fOutput = above || m_fInput == m_fMax ? 1.0f : 0.0f;
    m_fMax = above ? m_fInput : m_fMax;
    return nullptr;
  }
  std::string HumanReadable() override;

 protected:
  static constexpr float kNoMax = -1000000000.0f;

  bool m_bFirstInput = true;
  float m_fMax = kNoMax;
};

}  // namespace quarvel

#endif
