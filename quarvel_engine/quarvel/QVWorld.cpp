#include "quarvel/QVWorld.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <iterator>
#include <limits>

#include "quarvel/QVAgent.h"
#include "quarvel/QVOS.h"
#include "quarvel/QVObject.h"
#include "quarvel/QVSchedule.h"
#include "quarvel/QVThing.h"
#include "quarvel/qvlifetime.h"
#include "quarvel/qvplacerevision.h"
#include "quarvel/qvrandom.h"

namespace quarvel {

QVWorld* QVWorld::s_pFirstWorld = nullptr;
QVWorld QVWorld::m_World;

// Keeps the schedule list valid however a walk ends, exceptions included.
class QVWorld::ScheduleWalk {
 public:
  explicit ScheduleWalk(QVWorld& c_world) : m_World(c_world) { ++m_World.m_nScheduleWalks; }
  ~ScheduleWalk() {
    if (--m_World.m_nScheduleWalks == 0) m_World.m_ScheduleList.remove(nullptr);
  }
  ScheduleWalk(const ScheduleWalk&) = delete;
  ScheduleWalk& operator=(const ScheduleWalk&) = delete;

 private:
  QVWorld& m_World;
};

QVWorld::QVWorld()
    : m_dPROFILEVision(0.0),
      m_dPROFILEUpdatePerceptions(0.0),
      m_dPROFILEThink(0.0),
      m_Time(0.0),
      m_ComputacionalTimeDelta(1.0),
      m_fTimeMultiplier(1.0),
      m_LastUpdateTime(static_cast<double>(std::time(nullptr))),
      m_nThinkProbability(1),
      m_bRealTime(true),
      m_pPrevWorld(nullptr),
      m_pNextWorld(s_pFirstWorld),
      m_nScheduleWalks(0),
      m_nAgentWalks(0),
      m_bObjectArrayStale(false),
      m_nObjectArrayHoles(0),
      m_nPlacesRevision(0),
      m_bPlacesTaken(false) {
  if (s_pFirstWorld) s_pFirstWorld->m_pPrevWorld = this;
  s_pFirstWorld = this;
}

QVWorld::~QVWorld() {
  QVNotifyDestroyed(this);
  // As during a walk, entries are nulled rather than erased from here on, so
  // a schedule whose destructor destroys another listed one is safe.
  ++m_nScheduleWalks;
  for (QVSchedule*& entry : m_ScheduleList) {
    QVSchedule* schedule = entry;
    if (!schedule || !schedule->GetOwnedByLib()) continue;
    entry = nullptr;
    delete schedule;
  }
  if (m_pPrevWorld) m_pPrevWorld->m_pNextWorld = m_pNextWorld;
  else s_pFirstWorld = m_pNextWorld;
  if (m_pNextWorld) m_pNextWorld->m_pPrevWorld = m_pPrevWorld;
  m_pPrevWorld = m_pNextWorld = nullptr;
  m_ScheduleList.clear();
  for (auto& entry : m_ObjectMap) {
    if (entry.second) --entry.second->m_nWorldEntries;
  }
  m_ObjectMap.clear();
  m_ObjectArray.clear();
}

QVWorld* QVWorld::GetInstance() { return &m_World; }

void QVWorld::RegisterAgent(QVAgent* p_agent) {
  if (!p_agent) return;
  const int id = p_agent->GetID();
  if (m_ObjectMap.emplace(id, p_agent).second) Entered(id, *p_agent);
}

void QVWorld::RegisterThing(QVThing* p_thing) {
  if (!p_thing) return;
  const int id = p_thing->QVObject::GetID();
  if (m_ObjectMap.emplace(id, p_thing).second) Entered(id, *p_thing);
}

void QVWorld::Entered(int n_id, QVObject& c_object) {
  ++c_object.m_nWorldEntries;
  QVPlaceChanged();
  // The array follows cheaply while identifiers come in ascending order.
  if (!m_bObjectArrayStale) {
    if (m_ObjectArray.empty() || m_ObjectArray.back().n_id < n_id) m_ObjectArray.push_back({n_id, &c_object});
    else m_bObjectArrayStale = true;
  }
  // Removed during its own thought and registered again before it ended.
  c_object.Revive();
}

void QVWorld::EraseEntry(QVObjectMap::iterator it) {
  if (it->second) --it->second->m_nWorldEntries;
  QVPlaceChanged();
  if (!m_bObjectArrayStale) {
    const int id = it->first;
    const auto slot = std::lower_bound(m_ObjectArray.begin(), m_ObjectArray.end(), id,
                                       [](const ArrayEntry& entry, int n) { return entry.n_id < n; });
    // A hole keeps the array in order; holes go at the next read.
    if (slot != m_ObjectArray.end() && slot->n_id == id) {
      slot->p_object = nullptr;
      ++m_nObjectArrayHoles;
    } else {
      m_bObjectArrayStale = true;
    }
  }
  m_ObjectMap.erase(it);
}

const std::vector<QVWorld::ArrayEntry>& QVWorld::ObjectArray() {
  if (m_bObjectArrayStale) {
    m_ObjectArray.clear();
    m_ObjectArray.reserve(m_ObjectMap.size());
    for (const auto& entry : m_ObjectMap) m_ObjectArray.push_back({entry.first, entry.second});
    m_bObjectArrayStale = false;
    m_nObjectArrayHoles = 0;
  } else if (m_nObjectArrayHoles > 0 && 2 * m_nObjectArrayHoles > m_ObjectArray.size()) {
    m_ObjectArray.erase(std::remove_if(m_ObjectArray.begin(), m_ObjectArray.end(),
                                       [](const ArrayEntry& entry) { return !entry.p_object; }),
                        m_ObjectArray.end());
    m_nObjectArrayHoles = 0;
  }
  return m_ObjectArray;
}

QVWorld::Places& QVWorld::VisionPlaces() {
  if (m_bPlacesTaken && m_nPlacesRevision == QVPlaceRevision()) return m_Places;
  const std::vector<ArrayEntry>& objects = ObjectArray();
  Places& places = m_Places;
  const std::size_t room = objects.size() + 3;
  if (places.id.size() < room) {
    places.x.resize(room);
    places.y.resize(room);
    places.z.resize(room);
    places.id.resize(room);
  }
  const float skipped = std::numeric_limits<float>::quiet_NaN();
  std::size_t n = 0;
  for (const ArrayEntry& entry : objects) {
    const QVObject* object = entry.p_object;
    if (!object) continue;
    places.x[n] = object->IsActive() ? object->QVObject::GetX() : skipped;
    places.y[n] = object->QVObject::GetY();
    places.z[n] = object->QVObject::GetZ();
    places.id[n] = entry.n_id;
    ++n;
  }
  for (std::size_t pad = n; pad < n + 3; ++pad) {
    places.x[pad] = skipped;
    places.y[pad] = places.z[pad] = 0.0f;
    places.id[pad] = 0;
  }
  places.n_objects = n;
  m_nPlacesRevision = QVPlaceRevision();
  m_bPlacesTaken = true;
  return places;
}

void QVWorld::DestroyEntry(QVObjectMap::iterator it) {
  QVObject* object = it->second;
  EraseEntry(it);
  if (object) object->DestroyWhenUnused();
}

void QVWorld::RemoveObject(int n_id) {
  const auto it = m_ObjectMap.find(n_id);
  if (it != m_ObjectMap.end()) DestroyEntry(it);
}

void QVWorld::RemoveAgent(int n_id) { RemoveObject(n_id); }

void QVWorld::RemoveThing(int n_id) { RemoveObject(n_id); }

QVObject* QVWorld::GetObject(int n_id) {
  const auto it = m_ObjectMap.find(n_id);
  return it == m_ObjectMap.end() ? nullptr : it->second;
}

void QVWorld::ForgetObject(QVObject* p_object) {
  for (QVWorld* world = s_pFirstWorld; world && p_object->m_nWorldEntries > 0; world = world->m_pNextWorld) {
    // Usually the object sits under its own identifier; a script's agent may
    // have registered under another one, found by the full search.
    const auto own = world->m_ObjectMap.find(p_object->m_nID);
    if (own != world->m_ObjectMap.end() && own->second == p_object) world->EraseEntry(own);
  }
  for (QVWorld* world = s_pFirstWorld; world && p_object->m_nWorldEntries > 0; world = world->m_pNextWorld) {
    for (auto it = world->m_ObjectMap.begin(); it != world->m_ObjectMap.end();) {
      const auto next = std::next(it);
      if (it->second == p_object) world->EraseEntry(it);
      it = next;
    }
  }
}

void QVWorld::AddSchedule(QVSchedule* p_schedule) {
  if (p_schedule) m_ScheduleList.push_back(p_schedule);
}

void QVWorld::DropSchedule(QVSchedule* p_schedule) {
  if (m_nScheduleWalks > 0) {
    for (QVSchedule*& entry : m_ScheduleList) {
      if (entry == p_schedule) entry = nullptr;
    }
  } else {
    m_ScheduleList.remove(p_schedule);
  }
}

void QVWorld::ForgetSchedule(QVSchedule* p_schedule) {
  for (QVWorld* world = s_pFirstWorld; world; world = world->m_pNextWorld) world->DropSchedule(p_schedule);
}

void QVWorld::UpdateTime() {
  const QVTime now = QVOS::GetTime();
  if (m_bRealTime) {
    m_Time += (now - m_LastUpdateTime) * m_fTimeMultiplier;
  } else {
    m_Time += m_ComputacionalTimeDelta;
  }
  m_LastUpdateTime = now;
}

void QVWorld::SetTimeMultiplier(double f_time_multiplier) {
  if (TIME_MULTIPLIER_RANGE.Admit(f_time_multiplier, "QVWorld::SetTimeMultiplier"))
    m_fTimeMultiplier = f_time_multiplier;
}

void QVWorld::SetComputacionalTimeDelta(QVTime delta) {
  if (TIME_DELTA_RANGE.Admit(delta, "QVWorld::SetComputacionalTimeDelta"))
    m_ComputacionalTimeDelta = delta;
}

void QVWorld::Scheduler() {
  ScheduleWalk walk(*this);
  for (auto it = m_ScheduleList.begin(); it != m_ScheduleList.end(); ++it) {
    QVSchedule* schedule = *it;
    if (!schedule || !schedule->Check(m_Time)) continue;
    schedule->Execute();
    // Destroyed during its own run: its destructor nulled the entry.
    if (*it != schedule) continue;
    if (schedule->IsRepeatable()) {
      schedule->ReSchedule();
    } else {
      *it = nullptr;
      delete schedule;
    }
  }
}

void QVWorld::ProcessAgents() {
  struct AgentWalk {
    int& n_walks;
    explicit AgentWalk(int& r_walks) : n_walks(r_walks) { ++n_walks; }
    ~AgentWalk() { --n_walks; }
  } walk(m_nAgentWalks);
  m_dPROFILEVision = 0.0;
  m_dPROFILEUpdatePerceptions = 0.0;
  m_dPROFILEThink = 0.0;
  // The walk goes by identifier, not by iterator: an agent's thought may
  // register or remove objects, itself included, without spoiling the walk.
  for (auto it = m_ObjectMap.begin(); it != m_ObjectMap.end();) {
    const int key = it->first;
    QVObject* object = it->second;
    // The type list is the script's to change: only a real agent is stepped.
    QVAgent* agent = object && object->IsActive() && object->IsType(QVObjectType::AGENT)
                         ? dynamic_cast<QVAgent*>(object)
                         : nullptr;
    if (agent) StepAgent(key, *agent);
    it = m_ObjectMap.upper_bound(key);
  }
}

void QVWorld::StepAgent(int n_key, QVAgent& c_agent) {
  // Its own hooks (IsDead and GetID included) may remove it from here on.
  QVObject::InUse in_use(c_agent);
  const bool dead = c_agent.IsDead();
  // Removed by its own IsDead: gone from the step without a draw.
  if (c_agent.IsRemoved()) return;
  if (dead) {
    const int id = c_agent.GetID();
    // Remove the dead agent itself even if it answers another identifier;
    // nothing left to remove if its hooks did so already.
    auto entry = m_ObjectMap.find(id);
    if (entry == m_ObjectMap.end() || entry->second != &c_agent) entry = m_ObjectMap.find(n_key);
    if (entry != m_ObjectMap.end() && entry->second == &c_agent) DestroyEntry(entry);
  } else if (QVRand() % 100 < m_nThinkProbability) {
    c_agent.Think();
  } else if (!c_agent.Execute()) {
    c_agent.Think();
  }
}

QVPoint* QVWorld::GetRandomValidLocation(QVPoint& /*c_corner1*/, QVPoint& /*c_corner2*/) { return nullptr; }

double QVWorld::NormalizeAngle(double d_angle) {
  const double a = d_angle;
  if (a >= 0.0 && a < 360.0) return a;
  double result;
  if (a >= 360.0) {
    result = a - 360.0 * std::floor(a / 360.0);
  } else if (a < 0.0) {
    const double k = std::floor(std::fabs(a) / 360.0);
    result = a + 360.0 * (k + 1.0);
  } else {
    return a;  // not a number
  }
  // Rounding (a tiny negative angle, a huge one) may land on 360 or just
  // outside the range; 360 is 0 on the circle.
  if (result >= 360.0) result -= 360.0;
  if (result < 0.0) result += 360.0;
  if (result >= 360.0 || result < 0.0) result = 0.0;
  return result;  // an infinite angle gives no number, as the formula does
}

}  // namespace quarvel
