/*
 * A feature that stores one double just as it is given; the text form rounds to two decimals, but
 * GetValue still returns full precision.
 */
#ifndef QUARVEL_FEATURES_QVFEATURENUMBER_H
#define QUARVEL_FEATURES_QVFEATURENUMBER_H

#include "quarvel/QVFeature.h"

namespace quarvel {

class QVFeatureNumber : public QVFeature {
 public:
  QVFeatureNumber();
  ~QVFeatureNumber() override;
  std::string HumanReadable() override;  // the value with two decimals

  double GetValue() const { return m_dValue; }
  void SetValue(double d_value) { m_dValue = d_value; }

 protected:
  double m_dValue;
};

}  // namespace quarvel

#endif
