#ifndef QUARVEL_NODELOOM_QVNLCOMPONENTMUL_H
#define QUARVEL_NODELOOM_QVNLCOMPONENTMUL_H

#include <string>

#include "quarvel/nodeloom/INLComponent.h"

namespace quarvel {

// Outputs the product of the inputs since the last reset or compute; 0 when
// none arrived after a reset.
class QVNLComponentMul : public INLComponent {
 public:
  QVNLComponentMul();
  ~QVNLComponentMul() override;

  // A new default component, owned by the caller.
  static QVNLComponentMul* Create();

  INLComponent* Clone(int n_target_id) override;
  void AddInput(float f_input, bool /*b_aggregation*/) override {
    if (m_bFirstInput) {
      m_fInput = f_input;
      m_bFirstInput = false;
    } else {
      m_fInput = m_fInput * f_input;
    }
  }
  void Reset(bool b_reset_agregators) override {
    INLComponent::Reset(b_reset_agregators);
    m_bFirstInput = true;
  }
  QVNLAction* Compute() override {
    m_bFirstInput = true;
    m_fOutput = m_fInput;
    return nullptr;
  }
  std::string HumanReadable() override;

 protected:
  bool m_bFirstInput = true;
};

}  // namespace quarvel

#endif
