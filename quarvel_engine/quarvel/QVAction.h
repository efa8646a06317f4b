#ifndef QUARVEL_QVACTION_H
#define QUARVEL_QVACTION_H

#include <string>

#include "quarvel/QVTypes.h"

namespace quarvel {

class QVAgentInterface;

// Base of actions. Kinds: instant (neither flaggable nor timeable),
// flaggable (separate start and stop over several steps), timeable
// (flaggable and switched off after m_nTimeout seconds of engine time) and
// rule-bound (switched off when the brain returns another action).
// Subclasses set the kind flags and the timeout.
class QVAction {
 public:
  QVAction();
  virtual ~QVAction();
  virtual void UpdateName();
  virtual void OnActivate(QVAgentInterface* p_agent_int) = 0;
  virtual void OnDeactivate(QVAgentInterface* p_agent_int) = 0;
  virtual void OnExecute(QVAgentInterface* p_agent_int) = 0;

  std::string GetName();
  void SetName(std::string str_new_val);
  bool IsTimeable() const { return m_bIsTimeable; }
  bool IsFlaggable() const { return m_bIsFlaggable; }
  bool IsRuleBound() const { return m_bIsRuleBound; }
  bool IsActive() const { return m_bActive; }
  int GetTimeout() const { return m_nTimeout; }

  void Activate();
  // cur_time (engine time) starts a timeable action's timeout.
  void Activate(QVTime cur_time);
  void DeActivate();
  // Switches the action off once its timeout has passed since its start.
  void UpdateTime(QVTime cur_time);
  bool Equals(QVAction& c_action);
  // Runs the one hook that the activation state asks for.
  void Execute(QVAgentInterface* p_agent_int);

  // Owned by list: the agent that holds it in its action list destroys it.
  // Owned by agent: the agent keeps it after a brain returned it; otherwise
  // it is destroyed after that use, unless it is in the agent's list.
  bool IsOwnedByList() const { return m_bOwnedByList; }
  bool IsOwnedByAgent() const { return m_bOwnedByAgent; }
  void SetOwnedByList(bool b_owned) { m_bOwnedByList = b_owned; }
  void SetOwnedByAgent(bool b_owned) { m_bOwnedByAgent = b_owned; }

 protected:
  std::string m_strName;
  bool m_bIsTimeable;
  bool m_bIsFlaggable;
  bool m_bIsRuleBound;
  int m_nTimeout;
  bool m_bActive;
  bool m_bStarted;
  bool m_bOwnedByList;
  bool m_bOwnedByAgent;

 private:
  QVTime m_StartTime;
};

}  // namespace quarvel

#endif
