#ifndef QUARVEL_QVBRAIN_H
#define QUARVEL_QVBRAIN_H

#include <list>

namespace quarvel {

class QVAction;
class QVAgentInterface;

// The brain interface: turns the agent's situation into actions to start.
class QVBrain {
 public:
  QVBrain();
  virtual ~QVBrain();
  // A new brain, owned by the caller, for the agent n_target_id; none here.
  virtual QVBrain* Clone(int n_target_id);
  // The actions chosen in this thought, in the order to be started. The
  // agent destroys each returned action it does not own after using it.
  virtual std::list<QVAction*> Think() = 0;

  // The agent's view the brain thinks for, set when an agent installs it;
  // not owned.
  void SetAgentInterface(QVAgentInterface* p_interface) { m_pInterface = p_interface; }
  QVAgentInterface* GetAgentInterface() { return m_pInterface; }

 protected:
  QVAgentInterface* m_pInterface;
};

}  // namespace quarvel

#endif
