#include "quarvel/schedules/QVScheduleScriptable.h"

namespace quarvel {

QVScheduleScriptable::QVScheduleScriptable(QVTime start_time, QVTime repeat_time)
    : QVSchedule(start_time, repeat_time) {
  m_bOwnedByLib = false;
}

QVScheduleScriptable::QVScheduleScriptable(QVTime start_time) : QVSchedule(start_time) { m_bOwnedByLib = false; }

QVScheduleScriptable::~QVScheduleScriptable() = default;

void QVScheduleScriptable::Execute() {}

}  // namespace quarvel
