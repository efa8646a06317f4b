/*
 * Keeps an action's active and started marks and picks one hook from them per Execute call.
 * Activating or deactivating only changes marks; the hooks wait for Execute. While active, the
 * first call runs OnActivate and later ones OnExecute.
 */
#include "quarvel/QVAction.h"

#include <utility>

#include "quarvel/qvlifetime.h"

namespace quarvel {

QVAction::QVAction()
    : m_bIsTimeable(false),
      m_bIsFlaggable(false),
      m_bIsRuleBound(false),
      m_nTimeout(0),
      m_bActive(false),
      m_bStarted(false),
      m_bOwnedByList(false),
      m_bOwnedByAgent(false),
      m_StartTime(0.0) {}

QVAction::~QVAction() { QVNotifyDestroyed(this); }

void QVAction::UpdateName() {}

std::string QVAction::GetName() { return m_strName; }

void QVAction::SetName(std::string str_new_val) { m_strName = std::move(str_new_val); }

void QVAction::Activate() { m_bActive = true; }

void QVAction::Activate(QVTime cur_time) {
  if (m_bIsTimeable) m_StartTime = cur_time;
  m_bActive = true;
}

void QVAction::DeActivate() { m_bActive = false; }

void QVAction::UpdateTime(QVTime cur_time) {
  // With a start at 10.0 and a timeout of 5, this switches off from 15.0 on.
  if (cur_time - m_StartTime >= static_cast<double>(m_nTimeout)) DeActivate();
}

bool QVAction::Equals(QVAction& c_action) { return this == &c_action; }

void QVAction::Execute(QVAgentInterface* p_agent_int) {
  // The started mark is written only once the hook has returned.
  if (m_bActive && !m_bStarted) {
    OnActivate(p_agent_int);
    m_bStarted = true;
  } else if (m_bActive) {
    OnExecute(p_agent_int);
  } else if (m_bIsFlaggable) {
    OnDeactivate(p_agent_int);
    // Clearing the mark lets a later activation run OnActivate again.
    m_bStarted = false;
  } else {
    OnExecute(p_agent_int);
  }
}

}  // namespace quarvel
