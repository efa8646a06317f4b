/*
 * Keeps one float per object identifier in an ordered map, plus a sorted vector of pointers into
 * that map that makes repeated sweeps cheap. GetValue tries the vector first and falls back to the
 * map, adding an entry of 0 for an unknown identifier. A new entry marks the vector stale until
 * GetValue rebuilds it; overwriting a value does not, because the vector points at the value
 * itself.
 */
#include "quarvel/nodeloom/QVNLPerceptionWithParameter.h"

#include <algorithm>

#include "quarvel/qvlifetime.h"

namespace quarvel {

QVNLPerceptionWithParameter::QVNLPerceptionWithParameter() {
  m_bParameter = true;
  m_nParameterValue = -1;
}

QVNLPerceptionWithParameter::QVNLPerceptionWithParameter(const QVNLPerceptionWithParameter& c_other)
    : QVNLPerception(c_other), m_ValuesMap(c_other.m_ValuesMap), m_bEntriesStale(true) {}

QVNLPerceptionWithParameter& QVNLPerceptionWithParameter::operator=(const QVNLPerceptionWithParameter& c_other) {
  if (this == &c_other) return *this;
  QVNLPerception::operator=(c_other);
  m_ValuesMap = c_other.m_ValuesMap;
  m_Entries.clear();
  m_nHint = 0;
  EntriesChanged();
  return *this;
}

QVNLPerceptionWithParameter::~QVNLPerceptionWithParameter() {
  QVNotifyDestroyed(this);
  m_Entries.clear();
  m_ValuesMap.clear();
}

void QVNLPerceptionWithParameter::Update(QVAgentInterface& /*c_agent*/) {}

bool QVNLPerceptionWithParameter::FindInEntries(int n_id, float*& r_value) {
  const std::size_t n = m_Entries.size();
  // With identifiers 3, 7 and 9 and the hint on 3, asking for 7 hits at hint + 1 and moves the
  // hint there; going from 9 back to 3 takes the binary search.
  for (std::size_t at : {m_nHint, m_nHint + 1}) {
    if (at < n && m_Entries[at].first == n_id) {
      m_nHint = at;
      r_value = m_Entries[at].second;
      return true;
    }
  }
  const auto found = std::lower_bound(m_Entries.begin(), m_Entries.end(), n_id,
                                      [](const Entry& entry, int id) { return entry.first < id; });
  if (found == m_Entries.end() || found->first != n_id) return false;
  m_nHint = static_cast<std::size_t>(found - m_Entries.begin());
  r_value = found->second;
  return true;
}

float QVNLPerceptionWithParameter::GetValue() {
  if (m_nParameterValue < 0) return 0.0f;
  const int id = m_nParameterValue;
  // With three entries in the map, the first two calls after a change search the map and the third
  // rebuilds the vector.
  if (m_bEntriesStale && ++m_nCallsSinceChange >= m_ValuesMap.size()) {
    m_Entries.clear();
    m_Entries.reserve(m_ValuesMap.size());
    for (auto& entry : m_ValuesMap) m_Entries.emplace_back(entry.first, &entry.second);
    m_nHint = 0;
    m_bEntriesStale = false;
  }
  float* value = nullptr;
  if (!m_bEntriesStale && FindInEntries(id, value)) return *value;
  auto it = m_ValuesMap.lower_bound(id);
  if (it == m_ValuesMap.end() || it->first != id) {
    it = m_ValuesMap.emplace_hint(it, id, 0.0f);
    EntriesChanged();
  }
  return it->second;
}

void QVNLPerceptionWithParameter::SetMapValue(int n_id, float f_value) {
  const std::size_t before = m_ValuesMap.size();
  m_ValuesMap[n_id] = f_value;
  if (m_ValuesMap.size() != before) EntriesChanged();
}

void QVNLPerceptionWithParameter::ClearValuesMap() {
  m_ValuesMap.clear();
  m_Entries.clear();
  m_nHint = 0;
  // Not stale: an empty vector matches an empty map.
  m_bEntriesStale = false;
  m_nCallsSinceChange = 0;
}

}  // namespace quarvel
