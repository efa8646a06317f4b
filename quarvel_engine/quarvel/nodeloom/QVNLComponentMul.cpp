/*
 * Builds the product component, typed as VANILLA; a clone starts fresh, so a product accumulated
 * so far stays with the source and the agent id is unused.
 */
#include "quarvel/nodeloom/QVNLComponentMul.h"

#include "quarvel/qvlifetime.h"

namespace quarvel {

QVNLComponentMul::QVNLComponentMul() {
  m_nComponentType = VANILLA;
  InitComponent(false);
}

QVNLComponentMul::~QVNLComponentMul() { QVNotifyDestroyed(this); }

QVNLComponentMul* QVNLComponentMul::Create() { return new QVNLComponentMul(); }

INLComponent* QVNLComponentMul::Clone(int /*n_target_id*/) { return new QVNLComponentMul(); }

std::string QVNLComponentMul::HumanReadable() { return "MUL"; }

}  // namespace quarvel
