#ifndef QUARVEL_QVRANGE_H
#define QUARVEL_QVRANGE_H

#include <string>

namespace quarvel {

// The closed interval a setting's value must lie in: the one rule that the
// setter applies for a native caller and the Python module applies before
// the call. A refused value changes nothing.
class QVRange {
 public:
  // kEvery binds every value (a NaN is always outside); kPositive binds only
  // values above 0, so that 0, a negative value or a NaN passes (a setting
  // that reads such a value as "none").
  enum Scope { kEvery, kPositive };

  constexpr QVRange(const char* p_what, double d_low, double d_high, Scope e_scope = kEvery)
      : m_pWhat(p_what), m_dLow(d_low), m_dHigh(d_high), m_eScope(e_scope) {}

  constexpr double Low() const { return m_dLow; }
  constexpr double High() const { return m_dHigh; }
  bool Contains(double d_value) const;
  // Why the value is refused, e.g. "time step 0 is outside [1e-09, 1e+06]".
  std::string Refusal(double d_value) const;
  // For a native setter: true when the value is inside; otherwise one line
  // on standard error, "<p_where>: <refusal>; nothing changes.", and false.
  bool Admit(double d_value, const char* p_where) const;

 private:
  const char* m_pWhat;
  double m_dLow;
  double m_dHigh;
  Scope m_eScope;
};

}  // namespace quarvel

#endif
