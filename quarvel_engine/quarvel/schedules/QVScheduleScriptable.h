#ifndef QUARVEL_SCHEDULES_QVSCHEDULESCRIPTABLE_H
#define QUARVEL_SCHEDULES_QVSCHEDULESCRIPTABLE_H

#include "quarvel/QVSchedule.h"

namespace quarvel {

// The schedule scripts subclass. It is not the library's: the engine world
// leaves it alone at its own end (a one-shot one is still destroyed once run).
class QVScheduleScriptable : public QVSchedule {
 public:
  QVScheduleScriptable(QVTime start_time, QVTime repeat_time);
  explicit QVScheduleScriptable(QVTime start_time);
  ~QVScheduleScriptable() override;
  void Execute() override;
};

}  // namespace quarvel

#endif
