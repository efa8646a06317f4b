#include "quarvel/features/QVFeatureBoolean.h"

namespace quarvel {

QVFeatureBoolean::QVFeatureBoolean() : m_bValue(false) {}

QVFeatureBoolean::~QVFeatureBoolean() = default;

std::string QVFeatureBoolean::HumanReadable() { return m_bValue ? "true" : "false"; }

}  // namespace quarvel
