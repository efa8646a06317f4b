#include "quarvel/nodeloom/QVNLPerceptionWithParameter.h"

#include "quarvel/qvlifetime.h"

namespace quarvel {

QVNLPerceptionWithParameter::QVNLPerceptionWithParameter() {
  m_bParameter = true;
  m_nParameterValue = -1;
}

QVNLPerceptionWithParameter::~QVNLPerceptionWithParameter() {
  QVNotifyDestroyed(this);
  m_ValuesMap.clear();
}

void QVNLPerceptionWithParameter::Update(QVAgentInterface& /*c_agent*/) {}

float QVNLPerceptionWithParameter::GetValue() {
  if (m_nParameterValue < 0) return 0.0f;
  return m_ValuesMap[m_nParameterValue];
}

void QVNLPerceptionWithParameter::SetMapValue(int n_id, float f_value) { m_ValuesMap[n_id] = f_value; }

void QVNLPerceptionWithParameter::ClearValuesMap() { m_ValuesMap.clear(); }

}  // namespace quarvel
