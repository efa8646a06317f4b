/*
 * Gives brains their base state: no interface until one is set.
 */
#include "quarvel/QVBrain.h"

#include "quarvel/qvlifetime.h"

namespace quarvel {

QVBrain::QVBrain() : m_pInterface(nullptr) {}

QVBrain::~QVBrain() { QVNotifyDestroyed(this); }

QVBrain* QVBrain::Clone(int /*n_target_id*/) { return nullptr; }

}  // namespace quarvel
