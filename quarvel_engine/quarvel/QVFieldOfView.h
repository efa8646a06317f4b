#ifndef QUARVEL_QVFIELDOFVIEW_H
#define QUARVEL_QVFIELDOFVIEW_H

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

  // What the margins alone say of an offset; kAsk leaves it to the rule.
  enum Verdict : unsigned char { kUnseen = 0, kSeen = 1, kAsk = 2 };

  // d_dot = F . d and d_quad = d . d, each summed in axis order.
  bool Sees(double d_dot, double d_quad) const {
    const Verdict verdict = Judge(d_dot, d_quad);
    return verdict == kAsk ? SeesByRatio(d_dot, d_quad) : verdict == kSeen;
  }

  // The verdict of the margins alone on one offset. Written without
  // branches on the sign: it is what varies from one object to the next. A
  // dot product that is no number is neither ahead nor behind.
  Verdict Judge(double d_dot, double d_quad) const {
    if (!m_bByMargins || !(d_quad > kSmallest)) return kAsk;
    const double dot2 = d_dot * d_dot;
    const bool ahead = d_dot >= 0.0;
    const bool behind = d_dot < 0.0;
    // Clearly inside: the ratio lies between m_dSeenAbove and 1.
    const bool inside = m_bWide ? dot2 < m_dWideBound[ahead] * d_quad
                                : ahead & (dot2 > m_dQuadSeenAbove * d_quad) & (dot2 < m_dBelowOne * d_quad);
    if (inside) return kSeen;
    // Clearly outside: the ratio lies below m_dUnseenBelow.
    const bool outside = m_bUnseenAhead ? behind | (dot2 < m_dQuadUnseenBelow * d_quad)
                                        : behind & (dot2 > m_dQuadUnseenBelow * d_quad);
    return outside ? kUnseen : kAsk;
  }

#if defined(__SSE2__)
  // Judge for two offsets at once, in vector registers: the bits (bit 0 for
  // the first) of those seen into r_seen, of those left to the rule into
  // r_ask. What the margins decide is decided alike.
  void JudgeTwo(__m128d dot, __m128d quad, int& r_seen, int& r_ask) const {
    if (!m_bByMargins) {
      r_seen = 0;
      r_ask = 3;
      return;
    }
    const __m128d zero = _mm_setzero_pd();
    const __m128d dot2 = _mm_mul_pd(dot, dot);
    const __m128d ahead = _mm_cmpge_pd(dot, zero);
    const __m128d behind = _mm_cmplt_pd(dot, zero);
    const __m128d seen_bound = _mm_mul_pd(_mm_set1_pd(m_dQuadSeenAbove), quad);
    const __m128d one_bound = _mm_mul_pd(_mm_set1_pd(m_dBelowOne), quad);
    const __m128d unseen_bound = _mm_mul_pd(_mm_set1_pd(m_dQuadUnseenBelow), quad);
    const __m128d inside =
        m_bWide ? _mm_or_pd(_mm_and_pd(ahead, _mm_cmplt_pd(dot2, one_bound)),
                            _mm_and_pd(behind, _mm_cmplt_pd(dot2, seen_bound)))
                : _mm_and_pd(ahead, _mm_and_pd(_mm_cmpgt_pd(dot2, seen_bound), _mm_cmplt_pd(dot2, one_bound)));
    const __m128d outside = m_bUnseenAhead ? _mm_or_pd(behind, _mm_cmplt_pd(dot2, unseen_bound))
                                           : _mm_and_pd(behind, _mm_cmpgt_pd(dot2, unseen_bound));
    const __m128d decided = _mm_cmpgt_pd(quad, _mm_set1_pd(kSmallest));
    r_seen = _mm_movemask_pd(_mm_and_pd(decided, inside));
    const int unseen = _mm_movemask_pd(_mm_and_pd(decided, _mm_andnot_pd(inside, outside)));
    r_ask = 3 & ~(r_seen | unseen);
  }
#endif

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
  // A field wider than a half-turn (the inside bound lies behind), and an
  // outside bound ahead of the agent.
  bool m_bWide;
  bool m_bUnseenAhead;
  // For a wide field: the bound of dot2 / d_quad behind (index 0) and
  // ahead (index 1), picked by index rather than by a branch.
  double m_dWideBound[2];
};

}  // namespace quarvel

#endif
