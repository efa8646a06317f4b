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
  void AddInput(float f_input, bool b_aggregation) override;
  void Reset(bool b_reset_agregators) override;
  QVNLAction* Compute() override;
  std::string HumanReadable() override;

 protected:
  bool m_bFirstInput = true;
};

}  // namespace quarvel

#endif
