#ifndef VIVARION_CAGENT_H
#define VIVARION_CAGENT_H

#include "CAgentBound.h"

// A simulated object bound to an engine agent of the same identifier.
class CAgent : public CAgentBound<CSimObject> {
 public:
  CAgent();
  ~CAgent() override;
};

#endif
