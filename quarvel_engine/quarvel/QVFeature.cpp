/*
 * Stores a feature's name and reports its destruction through QVNotifyDestroyed; the text form is
 * left to subclasses.
 */
#include "quarvel/QVFeature.h"

#include <utility>

#include "quarvel/qvlifetime.h"

namespace quarvel {

QVFeature::QVFeature() = default;

QVFeature::~QVFeature() { QVNotifyDestroyed(this); }

void QVFeature::SetName(std::string str_name) { m_strName = std::move(str_name); }

std::string QVFeature::GetName() { return m_strName; }

}  // namespace quarvel
