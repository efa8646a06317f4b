/*
 * Keeps the due time that a world's scheduler polls with Check, then moves it on with ReSchedule
 * after a repeating run.
 */
#include "quarvel/QVSchedule.h"

#include <utility>

#include "quarvel/QVWorld.h"
#include "quarvel/qvlifetime.h"

namespace quarvel {

QVSchedule::QVSchedule(QVTime start_time, QVTime repeat_time)
    : m_bOwnedByLib(true),
      m_StartTime(start_time),
      m_RepeatTime(repeat_time),
      m_bRepeat(true),
      m_NextTime(start_time) {}

QVSchedule::QVSchedule(QVTime start_time)
    : m_bOwnedByLib(true), m_StartTime(start_time), m_RepeatTime(0.0), m_bRepeat(false), m_NextTime(start_time) {}

QVSchedule::~QVSchedule() {
  QVNotifyDestroyed(this);
  QVWorld::ForgetSchedule(this);
}

std::string QVSchedule::GetName() { return m_strName; }

void QVSchedule::SetName(std::string str_new_val) { m_strName = std::move(str_new_val); }

bool QVSchedule::Check(QVTime current_time) const { return current_time >= m_NextTime; }

void QVSchedule::ReSchedule() {
  // Adds to the due time, not the current time, so lateness does not build up: due at 10,
  // repeating every 5 and run at 17, it is next due at 15, already past.
  if (m_bRepeat) m_NextTime += m_RepeatTime;
}

void QVSchedule::Register() { QVWorld::GetInstance()->AddSchedule(this); }

}  // namespace quarvel
