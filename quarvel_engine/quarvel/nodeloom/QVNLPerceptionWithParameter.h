#ifndef QUARVEL_NODELOOM_QVNLPERCEPTIONWITHPARAMETER_H
#define QUARVEL_NODELOOM_QVNLPERCEPTIONWITHPARAMETER_H

#include <cstddef>
#include <map>
#include <utility>
#include <vector>

#include "quarvel/nodeloom/QVNLPerception.h"

namespace quarvel {

// A grid perception with one value per object identifier; it answers for
// the object the grid is looking at (its parameter value).
class QVNLPerceptionWithParameter : public QVNLPerception {
 public:
  QVNLPerceptionWithParameter();
  // A copy has its own map; where its values lie is found anew.
  QVNLPerceptionWithParameter(const QVNLPerceptionWithParameter& c_other);
  QVNLPerceptionWithParameter& operator=(const QVNLPerceptionWithParameter& c_other);
  ~QVNLPerceptionWithParameter() override;

  void Update(QVAgentInterface& c_agent) override;
  // 0 without a parameter; otherwise the value for it, an entry of 0 being
  // added first when there is none.
  float GetValue() override;

  void SetMapValue(int n_id, float f_value);
  void ClearValuesMap();

 private:
  // The map's entries in key order, each with its value's place in the map
  // (which stays put while the entry lives), and the one GetValue found
  // last. The grid asks for the objects it sees in ascending order, sweep
  // after sweep, so the next one asked for is mostly the one after it.
  using Entry = std::pair<int, float*>;
  bool FindInEntries(int n_id, float*& r_value);
  void EntriesChanged() {
    m_bEntriesStale = true;
    m_nCallsSinceChange = 0;
  }

  // Private, so that every change goes through the operations above: the
  // entries must never name an erased one.
  std::map<int, float> m_ValuesMap;
  std::vector<Entry> m_Entries;
  std::size_t m_nHint = 0;
  // An entry added or removed since the entries were taken; they are taken
  // anew once as many calls have passed as the map holds, so a map that
  // changes between most calls costs no more than the map's own search.
  bool m_bEntriesStale = false;
  std::size_t m_nCallsSinceChange = 0;
};

}  // namespace quarvel

#endif
