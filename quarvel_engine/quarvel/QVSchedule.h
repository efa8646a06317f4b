#ifndef QUARVEL_QVSCHEDULE_H
#define QUARVEL_QVSCHEDULE_H

#include <string>

#include "quarvel/QVTypes.h"

namespace quarvel {

class QVWorld;

// A timed call of the engine world: due first at the start time, then, when
// repeating, every repeat interval after the previous due time.
class QVSchedule {
 public:
  // Times in seconds of engine time. Built as the library's: an engine world
  // that lists it destroys it at its own end.
  QVSchedule(QVTime start_time, QVTime repeat_time);  // repeating
  explicit QVSchedule(QVTime start_time);             // one-shot
  // Also takes this very schedule out of every engine world still listing it.
  virtual ~QVSchedule();
  virtual void Execute() = 0;

  QVSchedule(const QVSchedule&) = delete;
  QVSchedule& operator=(const QVSchedule&) = delete;

  std::string GetName();
  void SetName(std::string str_new_val);
  QVTime GetStartTime() const { return m_StartTime; }
  QVTime GetRepeatTime() const { return m_RepeatTime; }
  QVTime GetNextTime() const { return m_NextTime; }
  bool IsRepeatable() const { return m_bRepeat; }
  bool GetOwnedByLib() const { return m_bOwnedByLib; }
  bool Check(QVTime current_time) const;
  void ReSchedule();
  // Adds the schedule to the process-wide engine world (see AddSchedule for
  // who destroys it).
  void Register();

 protected:
  bool m_bOwnedByLib;
  std::string m_strName;
  QVTime m_StartTime;
  QVTime m_RepeatTime;
  bool m_bRepeat;
  QVTime m_NextTime;
};

}  // namespace quarvel

#endif
