#ifndef QUARVEL_QVWORLD_H
#define QUARVEL_QVWORLD_H

#include <cfloat>
#include <cstddef>
#include <vector>

#include "quarvel/QVRange.h"
#include "quarvel/QVTypes.h"

namespace quarvel {

class QVAgent;
class QVObject;
class QVPoint;
class QVSchedule;
class QVThing;

// The engine's bookkeeper: registry of engine objects by identifier, engine
// clock, timed calls and the step over all agents. One process-wide instance
// (GetInstance) is what every engine part uses; further worlds behave alike.
class QVWorld {
 public:
  QVWorld();
  // Destroys the listed schedules that are the library's; never destroys
  // registered objects.
  virtual ~QVWorld();

  QVWorld(const QVWorld&) = delete;
  QVWorld& operator=(const QVWorld&) = delete;

  // The world every engine part uses; it lives as long as the library.
  static QVWorld* GetInstance();

  // Enters the object under its identifier; one already taken keeps its
  // object, and the caller keeps this one. A registered object stays its
  // owner's until a removal below (or the step's removal of a dead agent)
  // destroys it; the world's end destroys none.
  void RegisterAgent(QVAgent* p_agent);
  void RegisterThing(QVThing* p_thing);
  // The three removals erase the entry first, then destroy its object; an
  // agent in the middle of its own thought is destroyed once that is over.
  void RemoveObject(int n_id);
  void RemoveAgent(int n_id);
  void RemoveThing(int n_id);
  // Null when nothing is registered under n_id.
  QVObject* GetObject(int n_id);

  // Appends the schedule (null is ignored). The world destroys a one-shot
  // schedule once it has run, and at its own end the library's schedules
  // still listed; a scriptable one is otherwise left to its owner.
  void AddSchedule(QVSchedule* p_schedule);
  // In real time, adds the wall time since the last call times the
  // multiplier; in fixed steps (the world runner's), the delta.
  void UpdateTime();
  // The multiplier and the delta must be finite: a NaN or an infinity once
  // added would stay in the engine time for good. Another value is refused
  // with one line on standard error.
  static constexpr QVRange TIME_MULTIPLIER_RANGE{"time multiplier", -DBL_MAX, DBL_MAX};
  static constexpr QVRange TIME_DELTA_RANGE{"engine time delta", -DBL_MAX, DBL_MAX};
  void SetTimeMultiplier(double f_time_multiplier);
  // Engine time, in seconds.
  QVTime GetTime() const { return m_Time; }
  // Runs each due schedule once, in the order they were added.
  void Scheduler();
  // In identifier order: a dead active agent is removed and destroyed, a
  // living one thinks or runs its actions under way.
  void ProcessAgents();
  // True while Scheduler or ProcessAgents runs on this world: destroying it
  // then would pull the registry or the schedule list from under the walk.
  bool IsInUse() const { return m_nScheduleWalks > 0 || m_nAgentWalks > 0; }

  // Always null.
  QVPoint* GetRandomValidLocation(QVPoint& c_corner1, QVPoint& c_corner2);
  // The registry itself, to read: it changes only through the operations
  // above (the world's own bookkeeping relies on that).
  QVObjectMap* GetObjectMap() { return &m_ObjectMap; }
  // Degrees into [0, 360).
  double NormalizeAngle(double d_angle);

  // Percent chance that a living agent thinks in a step whatever its actions.
  void SetThinkProbability(int n_probability) { m_nThinkProbability = n_probability; }
  // Real time (the default) or fixed steps.
  void SetRealTime(bool b_real_time) { m_bRealTime = b_real_time; }
  bool GetRealTime() const { return m_bRealTime; }
  // Seconds a fixed step adds. Spelled as scripts have always called it.
  void SetComputacionalTimeDelta(QVTime delta);

  // Wall-clock seconds spent during the current engine step.
  QVTime m_dPROFILEVision;
  QVTime m_dPROFILEUpdatePerceptions;
  QVTime m_dPROFILEThink;

 protected:
  QVObjectMap m_ObjectMap;
  QVScheduleList m_ScheduleList;
  QVTime m_Time;
  QVTime m_ComputacionalTimeDelta;
  double m_fTimeMultiplier;
  QVTime m_LastUpdateTime;
  int m_nThinkProbability;
  bool m_bRealTime;

 private:
  friend class QVAgent;
  friend class QVObject;
  friend class QVSchedule;
  class ScheduleWalk;

  // The registry again, as an array in ascending identifier order for the
  // walks over every object (vision); removed entries leave null holes.
  struct ArrayEntry {
    int n_id;
    QVObject* p_object;
  };
  const std::vector<ArrayEntry>& ObjectArray();

  // What vision reads of the registered objects, copied into contiguous
  // arrays in ascending identifier order: positions, with an X that is no
  // number for an inactive object (never within range), and identifiers;
  // three entries more than there are objects, of an X that is no number,
  // so that the walk may read four at a time. Taken anew once the place
  // revision moved.
  // Beside them the walk's own room, lent to one walk at a time: the
  // objects it kept (index and squared distance).
  struct Places {
    std::vector<float> x, y, z;
    std::vector<int> id;
    std::size_t n_objects = 0;
    std::vector<unsigned int> kept;
    std::vector<double> kept_quad;
  };
  Places& VisionPlaces();

  // Called by the destructors of objects and schedules still listed: take
  // that very pointer out of every live world.
  static void ForgetObject(QVObject* p_object);
  static void ForgetSchedule(QVSchedule* p_schedule);

  // Counts a new registry entry of the object.
  void Entered(int n_id, QVObject& c_object);
  void EraseEntry(QVObjectMap::iterator it);
  void DestroyEntry(QVObjectMap::iterator it);
  void DropSchedule(QVSchedule* p_schedule);
  // One agent's turn in ProcessAgents; n_key is the entry it was found under.
  void StepAgent(int n_key, QVAgent& c_agent);

  // Live worlds, linked by plain pointers so that the list stays usable
  // during static destruction.
  static QVWorld* s_pFirstWorld;
  QVWorld* m_pPrevWorld;
  QVWorld* m_pNextWorld;

  // While the scheduler walks the list, entries are nulled instead of erased
  // so that the walk's position stays valid; the outermost walk compacts.
  int m_nScheduleWalks;
  int m_nAgentWalks;

  std::vector<ArrayEntry> m_ObjectArray;
  bool m_bObjectArrayStale;
  std::size_t m_nObjectArrayHoles;
  Places m_Places;
  unsigned long m_nPlacesRevision;
  bool m_bPlacesTaken;

  static QVWorld m_World;
};

}  // namespace quarvel

#endif
