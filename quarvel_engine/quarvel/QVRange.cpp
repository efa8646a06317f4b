/*
 * Checks a setting's value: Admit asks Contains and, on a refusal, prints the reason that Refusal
 * words.
 */
#include "quarvel/QVRange.h"

#include <cfloat>
#include <charconv>
#include <cstdio>

namespace quarvel {

namespace {

// The shortest text that reads back as the same double ("1e+200", "0.1").
std::string Shortest(double d_value) {
  // The shortest form takes at most 24 characters, so it fits; to_chars adds no terminator.
  char buffer[32];
  const std::to_chars_result r = std::to_chars(buffer, buffer + sizeof(buffer), d_value);
  return std::string(buffer, r.ptr);
}

}  // namespace

bool QVRange::Contains(double d_value) const {
  // Negated so that a NaN passes too; d_value <= 0 would miss it.
  if (m_eScope == kPositive && !(d_value > 0)) return true;
  return d_value >= m_dLow && d_value <= m_dHigh;
}

std::string QVRange::Refusal(double d_value) const {
  std::string text = std::string(m_pWhat) + " " + Shortest(d_value);
  // Such bounds can shut out only infinities and NaN.
  if (m_dLow == -DBL_MAX && m_dHigh == DBL_MAX) return text + " is not a finite number";
  text += m_eScope == kPositive ? " is above 0 and outside [" : " is outside [";
  return text + Shortest(m_dLow) + ", " + Shortest(m_dHigh) + "]";
}

bool QVRange::Admit(double d_value, const char* p_where) const {
  if (Contains(d_value)) return true;
  std::fprintf(stderr, "%s: %s; nothing changes.\n", p_where, Refusal(d_value).c_str());
  std::fflush(stderr);
  return false;
}

}  // namespace quarvel
