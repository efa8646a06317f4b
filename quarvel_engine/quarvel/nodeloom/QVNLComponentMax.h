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
  void Reset(bool b_reset_agregators) override;
  QVNLAction* Compute() override;
  std::string HumanReadable() override;

 protected:
  bool m_bFirstInput = true;
  float m_fMax = -1000000000.0f;
};

}  // namespace quarvel

#endif
