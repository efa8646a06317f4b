/*
 * A feature that stores one bool, read and written through inline accessors, while construction,
 * destruction and the text form are defined out of line.
 */
#ifndef QUARVEL_FEATURES_QVFEATUREBOOLEAN_H
#define QUARVEL_FEATURES_QVFEATUREBOOLEAN_H

#include "quarvel/QVFeature.h"

namespace quarvel {

class QVFeatureBoolean : public QVFeature {
 public:
  QVFeatureBoolean();
  ~QVFeatureBoolean() override;
  std::string HumanReadable() override;  // "true" or "false"

  bool GetValue() const { return m_bValue; }
  void SetValue(bool b_value) { m_bValue = b_value; }

 protected:
  bool m_bValue;
};

}  // namespace quarvel

#endif
