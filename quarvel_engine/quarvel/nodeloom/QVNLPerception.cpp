/*
 * Holds one stored number, zero until SetValue changes it, and reports it through GetValue. The
 * operator queries answer with fixed defaults here, so a subclass that supports operators has to
 * override them.
 */
#include "quarvel/nodeloom/QVNLPerception.h"

#include <utility>

#include "quarvel/qvlifetime.h"

namespace quarvel {

QVNLPerception::QVNLPerception() {
  m_strName = "NLPerception";
  m_nType = nTYPENUMBER;
  m_bOwnedByList = true;
}

QVNLPerception::~QVNLPerception() { QVNotifyDestroyed(this); }

// Without a base name set beforehand, this empties the name that the constructor gave.
void QVNLPerception::UpdateName() { m_strName = m_strBaseName; }

std::string QVNLPerception::HumanReadable() { return m_strName; }

std::string QVNLPerception::HumanReadable(int /*n_op*/) { return std::string(); }

bool QVNLPerception::Eval(int /*n_op*/) { return false; }

bool QVNLPerception::Eval(int /*n_op*/, QVPerception& /*c_perception*/) { return false; }

bool QVNLPerception::IsOpUnary(int /*n_op*/) { return false; }

float QVNLPerception::GetValue() { return m_fValue; }

void QVNLPerception::SetBaseName(std::string str_base_name) { m_strBaseName = std::move(str_base_name); }

}  // namespace quarvel
