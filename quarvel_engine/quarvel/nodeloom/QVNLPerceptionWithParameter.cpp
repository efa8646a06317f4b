/*
 * Keeps one value per identifier in an ordered map and answers for the current parameter value,
 * trying a remembered entry and its successor before searching the tree.
 */
#include "quarvel/nodeloom/QVNLPerceptionWithParameter.h"

#include "quarvel/qvlifetime.h"

namespace quarvel {

QVNLPerceptionWithParameter::QVNLPerceptionWithParameter() : m_Hint(m_ValuesMap.end()) {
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
  const int id = m_nParameterValue;
  const auto end = m_ValuesMap.end();
  if (m_Hint != end) {
    if (m_Hint->first == id) return m_Hint->second;
    const auto next = std::next(m_Hint);
    if (next != end && next->first == id) {
      m_Hint = next;
      return next->second;
    }
  }
  // With entries 3 and 9 and the hint at 3, asking for 9 takes the successor path above; asking
  // for 5 gets here, where lower_bound gives 9 and 5 is inserted just before it.
  auto it = m_ValuesMap.lower_bound(id);
  if (it == end || it->first != id) it = m_ValuesMap.emplace_hint(it, id, 0.0f);
  m_Hint = it;
  return it->second;
}

void QVNLPerceptionWithParameter::SetMapValue(int n_id, float f_value) { m_ValuesMap[n_id] = f_value; }

void QVNLPerceptionWithParameter::ClearValuesMap() {
  m_ValuesMap.clear();
  m_Hint = m_ValuesMap.end();
}

}  // namespace quarvel
