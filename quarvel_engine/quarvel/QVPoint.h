#ifndef QUARVEL_QVPOINT_H
#define QUARVEL_QVPOINT_H

#include "quarvel/qvplacerevision.h"

namespace quarvel {

// Three floats: a position in world units or a rotation in degrees. Write
// them through the setters or by assignment: vision keeps copies of the
// registered objects' positions and learns of a change only through these.
class QVPoint {
 public:
  QVPoint(float x, float y, float z);
  QVPoint(const QVPoint&) = default;
  QVPoint& operator=(const QVPoint& c_other) {
    m_fX = c_other.m_fX;
    m_fY = c_other.m_fY;
    m_fZ = c_other.m_fZ;
    QVPlaceChanged();
    return *this;
  }
  ~QVPoint();

  void Set(float x, float y, float z);
  void SetX(float x) {
    m_fX = x;
    QVPlaceChanged();
  }
  void SetY(float y) {
    m_fY = y;
    QVPlaceChanged();
  }
  void SetZ(float z) {
    m_fZ = z;
    QVPlaceChanged();
  }
  float GetX() const { return m_fX; }
  float GetY() const { return m_fY; }
  float GetZ() const { return m_fZ; }

  float m_fX;
  float m_fY;
  float m_fZ;
};

}  // namespace quarvel

#endif
