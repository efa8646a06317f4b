#ifndef QUARVEL_NODELOOM_QVNLPERCEPTIONWITHPARAMETER_H
#define QUARVEL_NODELOOM_QVNLPERCEPTIONWITHPARAMETER_H

#include <map>

#include "quarvel/nodeloom/QVNLPerception.h"

namespace quarvel {

// A grid perception with one value per object identifier; it answers for
// the object the grid is looking at (its parameter value).
class QVNLPerceptionWithParameter : public QVNLPerception {
 public:
  QVNLPerceptionWithParameter();
  ~QVNLPerceptionWithParameter() override;

  void Update(QVAgentInterface& c_agent) override;
  // 0 without a parameter; otherwise the value for it, an entry of 0 being
  // added first when there is none.
  float GetValue() override;

  void SetMapValue(int n_id, float f_value);
  void ClearValuesMap();

 private:
  // Private, so that every change goes through the operations above: the
  // hint must never name an erased entry.
  std::map<int, float> m_ValuesMap;
  // The entry GetValue found last. The grid asks for the objects it sees in
  // ascending order, sweep after sweep, so the next one asked for is mostly
  // this one's successor.
  std::map<int, float>::iterator m_Hint;
};

}  // namespace quarvel

#endif
