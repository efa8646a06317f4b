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
      // Written without branches on the sign: it is what varies from one
      // object to the next. A dot product that is no number is neither.
      const double dot2 = d_dot * d_dot;
      const bool ahead = d_dot >= 0.0;
      const bool behind = d_dot < 0.0;
      // Clearly inside: the ratio lies between m_dSeenAbove and 1.
      const bool inside = m_dSeenAbove < 0.0
                              ? dot2 < m_dWideBound[ahead] * d_quad
                              : ahead & (dot2 > m_dQuadSeenAbove * d_quad) & (dot2 < m_dBelowOne * d_quad);
      if (inside) return true;
      // Clearly outside: the ratio lies below m_dUnseenBelow.
      const bool outside = m_dUnseenBelow >= 0.0 ? behind | (dot2 < m_dQuadUnseenBelow * d_quad)
                                                 : behind & (dot2 > m_dQuadUnseenBelow * d_quad);
      if (outside) return false;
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
  // For a field wider than a half-turn: the bound of dot2 / d_quad behind
  // (index 0) and ahead (index 1), picked by index rather than by a branch.
  double m_dWideBound[2];
};

}  // namespace quarvel

#endif
