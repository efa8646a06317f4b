#include "quarvel/QVFieldOfView.h"

#include <cmath>

namespace quarvel {

namespace {

// pi/180 rounded to single precision, used as a double.
constexpr double kDegToRad = static_cast<double>(0.017453292f);
constexpr double kPi = 3.14159265358979323846;

// Around cos(half angle) the ratio itself goes to the arc cosine: the margin
// is far wider than the rounding of either side, so outside it the cosine
// decides as acos would.
constexpr double kRatioMargin = 1e-9;
// Between the ratio as rounded and as decided from the squares: their
// rounding is about 1e-15, so a bound this much further out is safe.
constexpr double kSquareSlack = 1e-12;

}  // namespace

QVFieldOfView::QVFieldOfView(float f_angle)
    : m_dHalfAngle(kDegToRad * f_angle * 0.5),
      m_dCosHalfAngle(0.0),
      m_bByMargins(m_dHalfAngle > 0.0 && m_dHalfAngle < kPi),
      m_dSeenAbove(0.0),
      m_dUnseenBelow(0.0),
      m_dQuadSeenAbove(0.0),
      m_dQuadUnseenBelow(0.0),
      m_dBelowOne(0.0),
      m_bWide(false),
      m_bUnseenAhead(false),
      m_dWideBound{0.0, 0.0} {
  if (!m_bByMargins) return;
  m_dCosHalfAngle = std::cos(m_dHalfAngle);
  m_dSeenAbove = m_dCosHalfAngle + kRatioMargin + kSquareSlack;
  m_dUnseenBelow = m_dCosHalfAngle - kRatioMargin - kSquareSlack;
  m_dQuadSeenAbove = m_dSeenAbove * m_dSeenAbove;
  m_dQuadUnseenBelow = m_dUnseenBelow * m_dUnseenBelow;
  // A ratio rounded above 1 sees nothing: nearly straight ahead is the rule's.
  m_dBelowOne = (1.0 - kSquareSlack) * (1.0 - kSquareSlack);
  m_bWide = m_dSeenAbove < 0.0;
  m_bUnseenAhead = m_dUnseenBelow >= 0.0;
  m_dWideBound[0] = m_dQuadSeenAbove;
  m_dWideBound[1] = m_dBelowOne;
}

void QVFieldOfView::Forward(float f_xrot, float f_yrot, float f_zrot, double& fx, double& fy, double& fz) {
  const double ax = f_xrot * kDegToRad;
  const double ay = f_yrot * kDegToRad;
  const double az = f_zrot * kDegToRad;
  const double cx = std::cos(ax), sx = std::sin(ax);
  const double cy = std::cos(ay), sy = std::sin(ay);
  const double cz = std::cos(az), sz = std::sin(az);
  fx = cx * sy * cz + sx * sz;
  fy = cx * sy * sz - sx * cz;
  fz = cx * cy;
}

bool QVFieldOfView::SeesByRatio(double d_dot, double d_quad) const {
  // At distance 0, or with the ratio rounded outside [-1, 1], acos gives no
  // number and the comparison fails: not seen.
  const double ratio = d_dot / std::sqrt(d_quad);
  if (m_bByMargins && ratio >= -1.0 && ratio <= 1.0) {
    if (ratio > m_dCosHalfAngle + kRatioMargin) return true;
    if (ratio < m_dCosHalfAngle - kRatioMargin) return false;
  }
  return std::acos(ratio) < m_dHalfAngle;
}

}  // namespace quarvel
