/*
 * Stores a point's coordinates; Set writes all three before a single change notice goes out.
 */
#include "quarvel/QVPoint.h"

#include "quarvel/qvlifetime.h"

namespace quarvel {

QVPoint::QVPoint(float x, float y, float z) : m_fX(x), m_fY(y), m_fZ(z) {}

QVPoint::~QVPoint() { QVNotifyDestroyed(this); }

void QVPoint::Set(float x, float y, float z) {
  m_fX = x;
  m_fY = y;
  m_fZ = z;
  QVPlaceChanged();
}

}  // namespace quarvel
