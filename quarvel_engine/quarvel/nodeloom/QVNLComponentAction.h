#ifndef QUARVEL_NODELOOM_QVNLCOMPONENTACTION_H
#define QUARVEL_NODELOOM_QVNLCOMPONENTACTION_H

#include <string>

#include "quarvel/nodeloom/INLComponent.h"
#include "quarvel/nodeloom/QVNLAction.h"

namespace quarvel {

// Proposes its grid action (not owned) whenever its input is not 0, and
// records that input as the action's activation value. Unbound it proposes
// nothing.
class QVNLComponentAction : public INLComponent {
 public:
  QVNLComponentAction();
  ~QVNLComponentAction() override;

  // A new unbound component, owned by the caller.
  static QVNLComponentAction* Create();

  // Bound to the action of the same name of agent n_target_id; left unbound
  // when that agent or such a grid action does not exist.
  INLComponent* Clone(int n_target_id) override;
  QVNLAction* Compute() override {
    m_fOutput = m_fInput;
    if (!m_pAction) return nullptr;
    m_pAction->SetActivationValue(m_fInput);
    // NaN counts as not 0.
    return m_fInput != 0.0f ? m_pAction : nullptr;
  }
  std::string HumanReadable() override;

  // Binds the action, which stays its agent's.
  void Init(QVNLAction* p_action);

 protected:
  QVNLAction* m_pAction = nullptr;
};

}  // namespace quarvel

#endif
