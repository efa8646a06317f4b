#ifndef VIVARION_CAGENTBOUND_H
#define VIVARION_CAGENTBOUND_H

#include <string>

#include "CEngineBound.h"

// An agent kind: the engine object is an agent, and the world runner's own
// dead flag decides the agent's end.
template <typename Base>
class CAgentBound : public CEngineBound<Base, quarvel::QVAgent> {
 public:
  // Scripts override it and call it themselves; the library never does.
  virtual void Reproduce();

  // Marks the agent for removal at the end of the frame loop's pass.
  void Die();
  // Also true once the engine world destroyed the engine agent.
  bool IsDead();
  // The engine agent's name.
  void SetName(const std::string& str_name);
  // Null once the engine world destroyed the engine agent.
  quarvel::QVAgent* GetQVAgent();

 protected:
  explicit CAgentBound(unsigned int n_type);

  bool m_bDead;
};

// Built once, in CAgentBound.cpp, for the two agent kinds.
extern template class CAgentBound<CSimObject>;
extern template class CAgentBound<CPhysicsObject>;

#endif
