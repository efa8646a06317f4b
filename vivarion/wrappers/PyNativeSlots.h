#ifndef QUARVEL_PYNATIVESLOTS_H
#define QUARVEL_PYNATIVESLOTS_H

// Pointers that library objects keep to one another, read and cleared for
// the module's hand-overs (quarvel.table names these functions): what a call
// let go of, and the unlink functions that make a keeper forget an object
// that is gone before it.

#include "quarvel/QVAgent.h"
#include "quarvel/QVBrain.h"
#include "quarvel/nodeloom/INLComponent.h"
#include "quarvel/nodeloom/QVNLComponentAction.h"
#include "quarvel/nodeloom/QVNLComponentPerception.h"

namespace pyslots {

inline quarvel::QVBrain* BrainOf(quarvel::QVAgent* agent) { return agent->GetBrain(); }

// The agent offers no getter for its mandatory brain: the member is reached
// through a pointer to it, which a derived class may form.
struct AgentSlots : quarvel::QVAgent {
  static constexpr quarvel::QVBrain* quarvel::QVAgent::*kMandatory = &AgentSlots::m_pMandatoryBrain;
};

inline quarvel::QVBrain* MandatoryBrainOf(quarvel::QVAgent* agent) { return agent->*AgentSlots::kMandatory; }

struct ActionComponentSlots : quarvel::QVNLComponentAction {
  static constexpr quarvel::QVNLAction* quarvel::QVNLComponentAction::*kAction = &ActionComponentSlots::m_pAction;
};

struct PerceptionComponentSlots : quarvel::QVNLComponentPerception {
  static constexpr quarvel::QVNLPerception* quarvel::QVNLComponentPerception::*kPerception =
      &PerceptionComponentSlots::m_pPerception;
};

// keeper: a brain, kept: the agent whose interface it was given.
inline void UnlinkAgentOfBrain(void* keeper, void* kept) {
  auto* brain = static_cast<quarvel::QVBrain*>(keeper);
  auto* agent = static_cast<quarvel::QVAgent*>(kept);
  if (brain->GetAgentInterface() == static_cast<quarvel::QVAgentInterface*>(agent)) {
    brain->SetAgentInterface(nullptr);
  }
}

// keeper: a brain, kept: the interface a script gave it.
inline void UnlinkInterfaceOfBrain(void* keeper, void* kept) {
  auto* brain = static_cast<quarvel::QVBrain*>(keeper);
  if (brain->GetAgentInterface() == static_cast<quarvel::QVAgentInterface*>(kept)) {
    brain->SetAgentInterface(nullptr);
  }
}

inline void UnlinkActionOfComponent(void* keeper, void* kept) {
  auto* component = static_cast<quarvel::QVNLComponentAction*>(keeper);
  if (component->*ActionComponentSlots::kAction == kept) component->*ActionComponentSlots::kAction = nullptr;
}

inline void UnlinkPerceptionOfComponent(void* keeper, void* kept) {
  auto* component = static_cast<quarvel::QVNLComponentPerception*>(keeper);
  if (component->*PerceptionComponentSlots::kPerception == kept) {
    component->*PerceptionComponentSlots::kPerception = nullptr;
  }
}

inline void UnlinkConnectionOfComponent(void* keeper, void* kept) {
  static_cast<quarvel::INLComponent*>(keeper)->ForgetConnection(static_cast<quarvel::QVNLConnection*>(kept));
}

}  // namespace pyslots

#endif
