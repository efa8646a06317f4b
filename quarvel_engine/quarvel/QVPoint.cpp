#include "quarvel/QVPoint.h"

namespace quarvel {

QVPoint::QVPoint(float x, float y, float z) : m_fX(x), m_fY(y), m_fZ(z) {}

void QVPoint::Set(float x, float y, float z) {
  m_fX = x;
  m_fY = y;
  m_fZ = z;
}

}  // namespace quarvel
