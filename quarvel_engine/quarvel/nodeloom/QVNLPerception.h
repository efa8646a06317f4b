#ifndef QUARVEL_NODELOOM_QVNLPERCEPTION_H
#define QUARVEL_NODELOOM_QVNLPERCEPTION_H

#include <string>

#include "quarvel/QVPerception.h"

namespace quarvel {

// A number-valued perception whose value the grid reads through a perception
// component. A script subclass supplies Update (which sets the value each
// step) and CreateRandomTypePerception.
class QVNLPerception : public QVPerception {
 public:
  QVNLPerception();
  ~QVNLPerception() override;

  // The name becomes the base name.
  void UpdateName() override;
  std::string HumanReadable() override;
  std::string HumanReadable(int n_op) override;
  bool Eval(int n_op) override;
  bool Eval(int n_op, QVPerception& c_perception) override;
  bool IsOpUnary(int n_op) override;
  virtual float GetValue();

  void SetValue(float f_value) { m_fValue = f_value; }
  bool HasParameter() const { return m_bParameter; }
  // Takes effect at the next UpdateName.
  void SetBaseName(std::string str_base_name);
  int GetParameterValue() const { return m_nParameterValue; }
  void SetParameterValue(int n_value) { m_nParameterValue = n_value; }

 protected:
  bool m_bParameter = false;
  float m_fValue = 0.0f;
  std::string m_strBaseName;
  int m_nParameterValue = -1;
};

}  // namespace quarvel

#endif
