#ifndef VIVARION_CAGENT_H
#define VIVARION_CAGENT_H

#include <string>

#include "CSimObject.h"

namespace quarvel {
class QVAgent;
}

// A simulated object bound to an engine agent of the same identifier.
class CAgent : public CSimObject {
 public:
  CAgent();
  ~CAgent() override;
  bool Init() override;
  void SetPos(double d_x, double d_y, double d_z) override;
  void SetRotation(double d_x, double d_y, double d_z) override;
  virtual void Reproduce();

  // Marks the agent for removal at the end of the frame loop's pass.
  void Die();
  // Also true once the engine world destroyed the engine agent.
  bool IsDead();
  void SetName(const std::string& str_name);
  quarvel::QVAgent* GetQVAgent();

 protected:
  bool m_bDead;
};

#endif
