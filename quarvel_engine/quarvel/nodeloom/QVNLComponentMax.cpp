/*
 * Builds the maximum component, typed as an aggregator; a clone is a fresh default one, so the
 * running maximum is not carried over to it.
 */
#include "quarvel/nodeloom/QVNLComponentMax.h"

#include "quarvel/qvlifetime.h"

namespace quarvel {

QVNLComponentMax::QVNLComponentMax() {
  m_nComponentType = AGREGATOR;
  InitComponent(false);
}

QVNLComponentMax::~QVNLComponentMax() { QVNotifyDestroyed(this); }

QVNLComponentMax* QVNLComponentMax::Create() { return new QVNLComponentMax(); }

INLComponent* QVNLComponentMax::Clone(int /*n_target_id*/) { return new QVNLComponentMax(); }

std::string QVNLComponentMax::HumanReadable() { return "MAX"; }

}  // namespace quarvel
