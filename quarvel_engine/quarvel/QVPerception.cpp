/*
 * Starts each perception with type -1, which matches neither declared type constant, so a derived
 * class has to set its own.
 */
#include "quarvel/QVPerception.h"

#include <utility>

#include "quarvel/qvlifetime.h"

namespace quarvel {

QVPerception::QVPerception() : m_nType(-1), m_nOpCount(0), m_strName("unnamed"), m_bOwnedByList(false) {}

QVPerception::~QVPerception() { QVNotifyDestroyed(this); }

void QVPerception::UpdateName() {}

void QVPerception::SetName(std::string str_name) { m_strName = std::move(str_name); }

std::string QVPerception::GetName() { return m_strName; }

}  // namespace quarvel
