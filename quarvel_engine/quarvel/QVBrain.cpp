#include "quarvel/QVBrain.h"

namespace quarvel {

QVBrain::QVBrain() : m_pInterface(nullptr) {}

QVBrain::~QVBrain() = default;

QVBrain* QVBrain::Clone(int /*n_target_id*/) { return nullptr; }

}  // namespace quarvel
