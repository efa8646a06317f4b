#ifndef QUARVEL_NODELOOM_QVNLACTION_H
#define QUARVEL_NODELOOM_QVNLACTION_H

#include <string>

#include "quarvel/QVAction.h"

namespace quarvel {

// An action that the grid can propose. The brain proposes copies made by
// Clone, which a script subclass supplies; a grid action is built as not
// owned by the agent, so the agent destroys each copy after using it.
class QVNLAction : public QVAction {
 public:
  QVNLAction();
  ~QVNLAction() override;

  // The name becomes the base name.
  void UpdateName() override;
  void OnActivate(QVAgentInterface* p_agent_int) override;
  void OnDeactivate(QVAgentInterface* p_agent_int) override;
  void OnExecute(QVAgentInterface* p_agent_int) override;
  // A new copy owned by the caller.
  virtual QVNLAction* Clone() = 0;
  // Copies classification, parameter flag, activation value and pleasure
  // (not the names, not the base's fields); for subclasses' Clone.
  virtual void CloneAction(QVNLAction* p_action);
  virtual std::string HumanReadable();
  // Whether the grid may propose the action for that agent; natively true.
  virtual bool CanExecute(QVAgentInterface* p_agent_int);

  void SetClassification(float f_classification) { m_fClassification = f_classification; }
  float GetClassification() const { return m_fClassification; }
  bool HasParameter() const { return m_bParameter; }
  void SetParameter(bool b_parameter) { m_bParameter = b_parameter; }
  float GetActivationValue() const { return m_fActivationValue; }
  void SetActivationValue(float f_value) { m_fActivationValue = f_value; }
  // Takes effect at the next UpdateName.
  void SetBaseName(std::string str_base_name);
  void SetPleasure(float f_pleasure) { m_fPleasure = f_pleasure; }
  float GetPleasure() const { return m_fPleasure; }

 protected:
  float m_fClassification = 0.0f;
  bool m_bParameter = false;
  float m_fActivationValue = 0.0f;
  std::string m_strBaseName;
  float m_fPleasure = 0.0f;
};

}  // namespace quarvel

#endif
