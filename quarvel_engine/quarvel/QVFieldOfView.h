#ifndef QUARVEL_QVFIELDOFVIEW_H
#define QUARVEL_QVFIELDOFVIEW_H

namespace quarvel {

// The field-of-view rule of an agent's vision: an object at offset d from the
// agent, with F the agent's forward direction, is seen when
// acos((F . d) / sqrt(d . d)) < half the angle, strictly, where the ratio is
// rounded as a double division and a ratio outside [-1, 1] sees nothing.
// Most objects are decided from F . d and d . d alone, by comparisons whose
// margins are far wider than their rounding; the rest (near the edge, nearly
// straight ahead or behind, the angle 0 or 360 and beyond) take the rule
// itself, so every answer is the rule's own.
class QVFieldOfView {
 public:
  // f_angle: the full angle in degrees, as the agent keeps it.
  explicit QVFieldOfView(float f_angle);

  // The local +Z axis of R = Rz * Ry * Rx for a rotation in degrees.
  static void Forward(float f_xrot, float f_yrot, float f_zrot, double& fx, double& fy, double& fz);

  // d_dot = F . d and d_quad = d . d, each summed in axis order.
  bool Sees(double d_dot, double d_quad) const {
    if (m_bByMargins && d_quad > kSmallest) {
      const double dot2 = d_dot * d_dot;
      if (d_dot >= 0.0) {
        if (dot2 < m_dBelowOne * d_quad && (m_dSeenAbove < 0.0 || dot2 > m_dQuadSeenAbove * d_quad)) return true;
        if (m_dUnseenBelow > 0.0 && dot2 < m_dQuadUnseenBelow * d_quad) return false;
      } else if (d_dot < 0.0) {
        if (m_dSeenAbove < 0.0 && dot2 < m_dQuadSeenAbove * d_quad) return true;
        if (m_dUnseenBelow >= 0.0 || dot2 > m_dQuadUnseenBelow * d_quad) return false;
      }
    }
    return SeesByRatio(d_dot, d_quad);
  }

  // The rule with the ratio computed and compared as written.
  bool SeesByRatio(double d_dot, double d_quad) const;

 private:
  // Below this squared distance the squares could lose digits to underflow.
  static constexpr double kSmallest = 1e-200;

  double m_dHalfAngle;
  double m_dCosHalfAngle;
  bool m_bByMargins;
  // The ratio bounds beyond which the answer is clear, and their squares.
  double m_dSeenAbove;
  double m_dUnseenBelow;
  double m_dQuadSeenAbove;
  double m_dQuadUnseenBelow;
  double m_dBelowOne;
};

}  // namespace quarvel

#endif
