#ifndef QUARVEL_NODELOOM_QVNLCOMPONENTPERCEPTION_H
#define QUARVEL_NODELOOM_QVNLCOMPONENTPERCEPTION_H

#include <string>

#include "quarvel/nodeloom/INLComponent.h"
#include "quarvel/nodeloom/QVNLPerception.h"

namespace quarvel {

// Outputs the value of a grid perception of the agent (not owned). Bound to a
// perception with parameter it is an external perception component, whose
// parameter is the visible object being looked at. Unbound it outputs 0.
class QVNLComponentPerception : public INLComponent {
 public:
  QVNLComponentPerception() = default;
  ~QVNLComponentPerception() override;

  // A new unbound component, owned by the caller.
  static QVNLComponentPerception* Create();

  // Bound to the perception of the same name of agent n_target_id; left
  // unbound when that agent or such a grid perception does not exist.
  INLComponent* Clone(int n_target_id) override;
  // The value comes through the perception's virtual GetValue.
  QVNLAction* Compute() override {
    m_fOutput = m_pPerception ? m_pPerception->GetValue() : 0.0f;
    return nullptr;
  }
  std::string HumanReadable() override;
  // Also sets the bound perception's parameter value.
  void SetParameterValue(int n_par_value) override {
    m_nParameterValue = n_par_value;
    if (m_pPerception) m_pPerception->SetParameterValue(n_par_value);
  }

  // Binds the perception, which stays its agent's, and takes its parameter
  // flag: with one the component is an external perception component.
  void SetPerception(QVNLPerception* p_perception);

 protected:
  QVNLPerception* m_pPerception = nullptr;
};

}  // namespace quarvel

#endif
