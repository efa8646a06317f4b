#include "quarvel/features/QVFeatureNumber.h"

#include <cstdio>

#include "quarvel/qvlifetime.h"

namespace quarvel {

QVFeatureNumber::QVFeatureNumber() : m_dValue(0.0) {}

QVFeatureNumber::~QVFeatureNumber() { QVNotifyDestroyed(this); }

std::string QVFeatureNumber::HumanReadable() {
  // Sized first: "%.2f" of a large value runs to hundreds of digits.
  const int n = std::snprintf(nullptr, 0, "%.2f", m_dValue);
  if (n <= 0) return std::string();
  std::string text(static_cast<std::size_t>(n) + 1, '\0');
  std::snprintf(text.data(), text.size(), "%.2f", m_dValue);
  text.resize(static_cast<std::size_t>(n));
  return text;
}

}  // namespace quarvel
