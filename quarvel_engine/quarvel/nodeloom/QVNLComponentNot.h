#ifndef QUARVEL_NODELOOM_QVNLCOMPONENTNOT_H
#define QUARVEL_NODELOOM_QVNLCOMPONENTNOT_H

#include <string>

#include "quarvel/nodeloom/INLComponent.h"

namespace quarvel {

// Outputs 1 for a zero input (either sign), 0 for anything else.
class QVNLComponentNot : public INLComponent {
 public:
  QVNLComponentNot();
  ~QVNLComponentNot() override;

  // A new default component, owned by the caller.
  static QVNLComponentNot* Create();

  INLComponent* Clone(int n_target_id) override;
  QVNLAction* Compute() override {
    m_fOutput = m_fInput == 0.0f ? 1.0f : 0.0f;
    return nullptr;
  }
  std::string HumanReadable() override;
};

}  // namespace quarvel

#endif
