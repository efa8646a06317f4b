#ifndef QUARVEL_QVPOINT_H
#define QUARVEL_QVPOINT_H

namespace quarvel {

// Three floats: a position in world units or a rotation in degrees.
class QVPoint {
 public:
  QVPoint(float x, float y, float z);
  QVPoint(const QVPoint&) = default;
  QVPoint& operator=(const QVPoint&) = default;
  ~QVPoint();

  void Set(float x, float y, float z);
  void SetX(float x) { m_fX = x; }
  void SetY(float y) { m_fY = y; }
  void SetZ(float z) { m_fZ = z; }
  float GetX() const { return m_fX; }
  float GetY() const { return m_fY; }
  float GetZ() const { return m_fZ; }

  float m_fX;
  float m_fY;
  float m_fZ;
};

}  // namespace quarvel

#endif
