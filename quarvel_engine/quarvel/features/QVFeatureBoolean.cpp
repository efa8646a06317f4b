/*
 * Implements a feature holding one boolean, which starts as false and is rendered as a word on
 * request.
 */
#include "quarvel/features/QVFeatureBoolean.h"

#include "quarvel/qvlifetime.h"

namespace quarvel {

QVFeatureBoolean::QVFeatureBoolean() : m_bValue(false) {}

QVFeatureBoolean::~QVFeatureBoolean() { QVNotifyDestroyed(this); }

std::string QVFeatureBoolean::HumanReadable() { return m_bValue ? "true" : "false"; }

}  // namespace quarvel
