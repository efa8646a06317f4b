/*
 * Clears the library-ownership flag in both constructors, reports its own destruction, and does
 * nothing when executed, so a subclass supplies the work by overriding Execute.
 */
#include "quarvel/schedules/QVScheduleScriptable.h"

#include "quarvel/qvlifetime.h"

namespace quarvel {

QVScheduleScriptable::QVScheduleScriptable(QVTime start_time, QVTime repeat_time)
    : QVSchedule(start_time, repeat_time) {
  m_bOwnedByLib = false;
}

QVScheduleScriptable::QVScheduleScriptable(QVTime start_time) : QVSchedule(start_time) { m_bOwnedByLib = false; }

QVScheduleScriptable::~QVScheduleScriptable() { QVNotifyDestroyed(this); }

void QVScheduleScriptable::Execute() {}

}  // namespace quarvel
