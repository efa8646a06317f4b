/*
 * Builds the negation component, typed as VANILLA; it has no settings of its own, so a clone is
 * simply a new one, whatever the agent id.
 */
#include "quarvel/nodeloom/QVNLComponentNot.h"

#include "quarvel/qvlifetime.h"

namespace quarvel {

QVNLComponentNot::QVNLComponentNot() {
  m_nComponentType = VANILLA;
  InitComponent(false);
}

QVNLComponentNot::~QVNLComponentNot() { QVNotifyDestroyed(this); }

QVNLComponentNot* QVNLComponentNot::Create() { return new QVNLComponentNot(); }

INLComponent* QVNLComponentNot::Clone(int /*n_target_id*/) { return new QVNLComponentNot(); }

std::string QVNLComponentNot::HumanReadable() { return "NOT"; }

}  // namespace quarvel
