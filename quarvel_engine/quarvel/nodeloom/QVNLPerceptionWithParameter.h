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

 protected:
  std::map<int, float> m_ValuesMap;
};

}  // namespace quarvel

#endif
