#include "quarvel/QVAgent.h"

#include <algorithm>
#include <typeinfo>
#include <unordered_set>
#include <utility>
#include <vector>

#include "quarvel/QVAction.h"
#include "quarvel/QVBrain.h"
#include "quarvel/QVFieldOfView.h"
#include "quarvel/QVOS.h"
#include "quarvel/QVPerception.h"
#include "quarvel/QVWorld.h"
#include "quarvel/qvlifetime.h"
#include "quarvel/qvoutput.h"
#include "quarvel/qvrandom.h"

namespace quarvel {

namespace {

constexpr double kNoNearestBeyond = 10000000.0;
// What a cursor read past its list's end answers (-1 as unsigned).
constexpr unsigned int kNoIdentifier = 0xFFFFFFFFu;

// Overwrites a list from its start, keeping its nodes; what is left over
// from the previous contents goes when the rewrite ends, however it ends.
class ListRewriter {
 public:
  explicit ListRewriter(QVObjectIDList& list) : m_List(list), m_Slot(list.begin()) {}
  ~ListRewriter() { m_List.erase(m_Slot, m_List.end()); }
  ListRewriter(const ListRewriter&) = delete;
  ListRewriter& operator=(const ListRewriter&) = delete;
  void Append(int id) {
    if (m_Slot != m_List.end()) *m_Slot++ = id;
    else m_List.push_back(id);
  }

 private:
  QVObjectIDList& m_List;
  QVObjectIDList::iterator m_Slot;
};

}  // namespace

// Holds the list a brain returned for one thought and destroys the entries
// the agent does not own: in order while they are started, and the rest if
// a hook throws, so no returned copy leaks and none is destroyed twice.
// A hook may think again (its own agent or, through the engine step, any
// other) while this list is being started: every list of a thought in
// progress is linked here, innermost first, so that an entry that an
// enclosing thought still has to start or release (its hook may be running
// now) is left to that thought, and an entry destroyed by one is known to
// all.
class QVReturnedActions {
 public:
  // The mandatory brain's already active entries are left untouched.
  QVReturnedActions(QVAgent& c_agent, std::list<QVAction*> list, bool b_mandatory)
      : m_Agent(c_agent),
        m_List(std::move(list)),
        m_Next(m_List.begin()),
        m_bMandatory(b_mandatory),
        m_pEnclosing(s_pInnermost) {
    s_pInnermost = this;
  }

  ~QVReturnedActions() {
    for (; m_Next != m_List.end(); ++m_Next) {
      QVAction* action = *m_Next;
      if (!LeftAlone(action)) ReleaseIfNotOwned(action);
    }
    // Thoughts nest: the innermost ends first, also when a hook throws.
    s_pInnermost = m_pEnclosing;
  }

  QVReturnedActions(const QVReturnedActions&) = delete;
  QVReturnedActions& operator=(const QVReturnedActions&) = delete;

  void StartAll() {
    while (m_Next != m_List.end()) {
      QVAction* action = *m_Next;
      if (LeftAlone(action)) {
        ++m_Next;
        continue;
      }
      if (!action->IsActive()) m_Agent.StartAction(*action);
      ++m_Next;
      if (!WasDestroyed(action)) ReleaseIfNotOwned(action);
    }
  }

  // The entries as returned; destroyed ones may be compared, never used.
  const std::list<QVAction*>& List() const { return m_List; }

 private:
  bool WasDestroyed(QVAction* p_action) const {
    return std::find(m_Destroyed.begin(), m_Destroyed.end(), p_action) != m_Destroyed.end();
  }

  // An entry the list neither starts nor releases: none, one already
  // destroyed (returned twice, say), or the mandatory brain's active one.
  bool LeftAlone(QVAction* p_action) const {
    return !p_action || WasDestroyed(p_action) || (m_bMandatory && p_action->IsActive());
  }

  // Whether this list is still to release the entry: the one it is
  // starting now (its hook may be running), or one further on.
  bool WillRelease(QVAction* p_action) const {
    if (m_Next == m_List.end()) return false;
    if (*m_Next == p_action) return !WasDestroyed(p_action);
    const std::list<QVAction*>::const_iterator next = m_Next;
    return std::find(next, m_List.cend(), p_action) != m_List.cend() && !LeftAlone(p_action);
  }

  // An entry of the agent's own list stays, whatever a script made of its
  // flag: the list still points at it.
  void ReleaseIfNotOwned(QVAction* p_action) {
    if (p_action->IsOwnedByAgent()) return;
    const QVActionList& own = m_Agent.m_ActionList;
    if (std::find(own.begin(), own.end(), p_action) != own.end()) return;
    for (const QVReturnedActions* outer = m_pEnclosing; outer; outer = outer->m_pEnclosing)
      if (outer->WillRelease(p_action)) return;
    for (QVReturnedActions* live = s_pInnermost; live; live = live->m_pEnclosing)
      live->m_Destroyed.push_back(p_action);
    delete p_action;
  }

  static QVReturnedActions* s_pInnermost;

  QVAgent& m_Agent;
  std::list<QVAction*> m_List;
  std::list<QVAction*>::iterator m_Next;
  std::vector<QVAction*> m_Destroyed;
  bool m_bMandatory;
  QVReturnedActions* m_pEnclosing;
};

QVReturnedActions* QVReturnedActions::s_pInnermost = nullptr;

// Cursors start past the end, where reading them is harmless (set in the
// body: the reach cursor is declared before its list).
QVAgent::QVAgent() {
  m_VisionListIterator = m_VisionList.end();
  m_ReachListIterator = m_ReachList.end();
  SetType(QVObjectType::AGENT);
}

QVAgent::QVAgent(int n_id) : QVObject(n_id) {
  m_VisionListIterator = m_VisionList.end();
  m_ReachListIterator = m_ReachList.end();
  SetType(QVObjectType::AGENT);
}

QVAgent::~QVAgent() {
  QVNotifyDestroyed(this);
  // Out of the registry and out of its holder's reach before anything it
  // owns goes.
  ReleaseHolder();
  LeaveWorlds();
  QVBrain* brain = m_pBrain;
  QVBrain* mandatory = m_pMandatoryBrain;
  m_pBrain = nullptr;
  m_pMandatoryBrain = nullptr;
  delete brain;
  if (mandatory != brain) delete mandatory;

  // An object added twice is destroyed once.
  std::unordered_set<const void*> destroyed;
  QVPerceptionList perceptions;
  perceptions.swap(m_PerceptionList);
  for (QVPerception* perception : perceptions) {
    if (!perception || destroyed.count(perception) || !perception->IsOwnedByList()) continue;
    destroyed.insert(perception);
    delete perception;
  }
  QVActionList actions;
  actions.swap(m_ActionList);
  for (QVAction* action : actions) {
    if (!action || destroyed.count(action) || !action->IsOwnedByList()) continue;
    destroyed.insert(action);
    delete action;
  }
}

QVObjectIDList& QVAgent::GetVisionList() { return m_VisionList; }

QVObjectIDList& QVAgent::GetReachList() { return m_ReachList; }

bool QVAgent::IsReachable(int n_object_id) {
  return std::find(m_ReachList.begin(), m_ReachList.end(), n_object_id) != m_ReachList.end();
}

float QVAgent::GetX() { return QVObject::GetX(); }
float QVAgent::GetY() { return QVObject::GetY(); }
float QVAgent::GetZ() { return QVObject::GetZ(); }
float QVAgent::GetXrot() { return QVObject::GetXrot(); }
float QVAgent::GetYrot() { return QVObject::GetYrot(); }
float QVAgent::GetZrot() { return QVObject::GetZrot(); }

int QVAgent::GetReachableObjectByType(int n_type) {
  QVWorld* world = QVWorld::GetInstance();
  for (int id : m_ReachList) {
    QVObject* object = world->GetObject(id);
    if (object && object->IsType(n_type)) return id;
  }
  return -1;
}

int QVAgent::GetID() { return QVObject::GetID(); }

void QVAgent::Die() { m_bDead = true; }

bool QVAgent::IsDead() { return m_bDead; }

double QVAgent::GetFeatureNumber(std::string str_name) { return QVObject::GetFeatureNumber(std::move(str_name)); }

void QVAgent::CreateFeatureNumber(std::string str_name, double d_feature) {
  QVObject::CreateFeatureNumber(std::move(str_name), d_feature);
}

bool QVAgent::SetFeatureNumber(std::string str_name, double d_feature) {
  return QVObject::SetFeatureNumber(std::move(str_name), d_feature);
}

QVTime QVAgent::GetTimeSinceLastThink() { return m_dTimeSinceLastThink; }

void QVAgent::RewindVisionList() { m_VisionListIterator = m_VisionList.begin(); }

unsigned int QVAgent::NextVisionListItem() {
  if (m_VisionListIterator == m_VisionList.end()) return kNoIdentifier;
  return static_cast<unsigned int>(*m_VisionListIterator++);
}

bool QVAgent::EndOfVisionList() { return m_VisionListIterator == m_VisionList.end(); }

void QVAgent::RewindReachList() { m_ReachListIterator = m_ReachList.begin(); }

unsigned int QVAgent::NextReachListItem() {
  if (m_ReachListIterator == m_ReachList.end()) return kNoIdentifier;
  return static_cast<unsigned int>(*m_ReachListIterator++);
}

bool QVAgent::EndOfReachList() { return m_ReachListIterator == m_ReachList.end(); }

int QVAgent::GetNearestReachable() { return m_nNearestReachable; }

void QVAgent::Init() { QVWorld::GetInstance()->RegisterAgent(this); }

void QVAgent::SetPosition(float f_x, float f_y, float f_z) { QVObject::SetPosition(f_x, f_y, f_z); }

void QVAgent::SetRotation(float f_x, float f_y, float f_z) { QVObject::SetRotation(f_x, f_y, f_z); }

void QVAgent::SetReach(float f_reach) {
  m_fReach = f_reach;
  m_fQuadReach = f_reach * f_reach;
}

void QVAgent::SetVisionRange(float f_range) {
  m_fVisionRange = f_range;
  m_fVisionQuadRange = f_range * f_range;
}

void QVAgent::SetVisionAngle(float f_angle) { m_fVisionAngle = f_angle; }

void QVAgent::SetName(std::string str_name) { m_strName = std::move(str_name); }

std::string QVAgent::GetName() { return m_strName; }

void QVAgent::AddPerception(QVPerception& c_perception) {
  m_PerceptionList.push_back(&c_perception);
  c_perception.SetOwnedByList(true);
}

void QVAgent::AddAction(QVAction& c_action) {
  m_ActionList.push_back(&c_action);
  c_action.SetOwnedByList(true);
  c_action.SetOwnedByAgent(true);
}

QVPerception* QVAgent::GetPerception(std::string str_name) {
  for (QVPerception* perception : m_PerceptionList) {
    if (perception && perception->GetName() == str_name) return perception;
  }
  return nullptr;
}

QVAction* QVAgent::GetAction(std::string str_name) {
  for (QVAction* action : m_ActionList) {
    if (action && action->GetName() == str_name) return action;
  }
  return nullptr;
}

QVPerception* QVAgent::GetRandomPerception() {
  if (m_PerceptionList.empty()) return nullptr;
  return m_PerceptionList[static_cast<std::size_t>(QVRand()) % m_PerceptionList.size()];
}

QVAction* QVAgent::GetRandomAction() {
  if (m_ActionList.empty()) return nullptr;
  return m_ActionList[static_cast<std::size_t>(QVRand()) % m_ActionList.size()];
}

void QVAgent::SetBrain(QVBrain* p_brain) {
  m_pBrain = p_brain;
  if (p_brain) p_brain->SetAgentInterface(Interface());
}

void QVAgent::SetMandatoryBrain(QVBrain* p_brain) {
  m_pMandatoryBrain = p_brain;
  if (p_brain) p_brain->SetAgentInterface(Interface());
}

namespace {
QVAgent::NativeQueriesHook g_native_queries_hook = nullptr;
}

void QVAgent::SetNativeQueriesHook(NativeQueriesHook p_hook) { g_native_queries_hook = p_hook; }

unsigned int QVAgent::GetNativeQueries() const {
  if (typeid(*this) == typeid(QVAgent)) return kAllNativeQueries;
  if (g_native_queries_hook) return g_native_queries_hook(*this, m_nNativeQueries) & kAllNativeQueries;
  return m_nNativeQueries;
}

void QVAgent::UpdateVision() {
  // A script's own GetID or GetX may remove the agent.
  InUse in_use(*this);
  m_VisionListIterator = m_VisionList.end();
  m_ReachListIterator = m_ReachList.end();
  m_nNearestReachable = -1;
  const unsigned int native = GetNativeQueries();
  if (native == kAllNativeQueries) UpdateVisionOverArrays();
  else UpdateVisionAskingTheAgent(native);
}

namespace {

// The objects the field-of-view pass kept, by index into the world's
// places; the top bit marks one near an edge, where the rule decides.
constexpr unsigned int kAskTheRule = 1u << 31;

#if defined(__SSE2__)
// Four floats from p as two pairs of doubles.
inline void LoadFour(const float* p, __m128d& r_low, __m128d& r_high) {
  const __m128 four = _mm_loadu_ps(p);
  r_low = _mm_cvtps_pd(four);
  r_high = _mm_cvtps_pd(_mm_movehl_ps(four, four));
}
#endif

}  // namespace

void QVAgent::UpdateVisionOverArrays() {
  // Over the world's copy of the positions, four objects at a time in vector
  // registers: the range, and for a group with an object within range the
  // field of view, keeping the objects seen and those near an edge without
  // a branch that varies from object to object; then the rule itself for
  // the latter, and the lists. The offsets and sums are the rule's, in the
  // same order and precision, so every answer is the rule's bit for bit (a
  // distance within range means every axis is within range too).
  QVWorld::Places& places = QVWorld::GetInstance()->VisionPlaces();
  const std::size_t n = places.n_objects;
  if (places.kept.size() < n + 4) {
    places.kept.resize(n + 4);
    places.kept_quad.resize(n + 4);
  }
  unsigned int* const kept = places.kept.data();
  double* const kept_quad = places.kept_quad.data();
  const float* const rx = places.x.data();
  const float* const ry = places.y.data();
  const float* const rz = places.z.data();
  const double x = m_Position.m_fX;
  const double y = m_Position.m_fY;
  const double z = m_Position.m_fZ;
  const double quad_range = m_fVisionQuadRange;
  bool have_forward = false;
  double fx = 0.0, fy = 0.0, fz = 0.0;
  const QVFieldOfView view(m_fVisionAngle);
  auto forward = [&] {
    if (have_forward) return;
    QVFieldOfView::Forward(m_Rotation.m_fX, m_Rotation.m_fY, m_Rotation.m_fZ, fx, fy, fz);
    have_forward = true;
  };
  // The lists are rewritten in place: their nodes are reused from one update
  // to the next instead of being freed and allocated for every object seen.
  // Nothing here can throw but a new node, and the nodes left over are only
  // dropped at the end, so the slots can live in registers.
  auto vision = m_VisionList.begin();
  auto reach = m_ReachList.begin();
  const auto vision_end = m_VisionList.end();
  const auto reach_end = m_ReachList.end();
  const bool reaches = m_fReach != 0.0f;
  const double quad_reach = m_fQuadReach;
  const int* const rid = places.id.data();
  const int own_id = m_nID;
  int nearest = -1;
  double best = kNoNearestBeyond;
  // Writes the lists' entry for the j-th object kept.
  auto emit = [&](std::size_t j) {
    const unsigned int k = kept[j] & ~kAskTheRule;
    const int id = rid[k];
    // The agent's own entry, or another object under its identifier.
    if (id == own_id) return;
    const double quad = kept_quad[j];
    if (kept[j] & kAskTheRule) {
      const double dx = static_cast<double>(rx[k]) - x;
      const double dy = static_cast<double>(ry[k]) - y;
      const double dz = static_cast<double>(rz[k]) - z;
      if (!view.SeesByRatio(fx * dx + fy * dy + fz * dz, quad)) return;
    }
    if (vision != vision_end) *vision++ = id;
    else m_VisionList.push_back(id);
    if (reaches && quad < quad_reach) {
      if (quad < best) {
        nearest = id;
        best = quad;
      }
      if (reach != reach_end) *reach++ = id;
      else m_ReachList.push_back(id);
    }
  };
  // Writing a list waits on each of its nodes in turn. Where the agent saw
  // most objects last time, the entries are written as the groups are
  // judged, so that the judging runs while the nodes arrive; where it saw
  // few, after the walk, which then runs free of branches.
  const bool crowded = 2 * m_VisionList.size() > n;
  std::size_t emitted = 0;
  std::size_t n_kept = 0;
#if defined(__SSE2__)
  const __m128d vx = _mm_set1_pd(x), vy = _mm_set1_pd(y), vz = _mm_set1_pd(z);
  const __m128d vrange = _mm_set1_pd(quad_range);
  __m128d vfx = _mm_setzero_pd(), vfy = vfx, vfz = vfx;
  for (std::size_t k = 0; k < n; k += 4) {
    __m128d dx[2], dy[2], dz[2];
    LoadFour(rx + k, dx[0], dx[1]);
    LoadFour(ry + k, dy[0], dy[1]);
    LoadFour(rz + k, dz[0], dz[1]);
    __m128d quad[2];
    int within = 0;
    for (int h = 0; h < 2; ++h) {
      dx[h] = _mm_sub_pd(dx[h], vx);
      dy[h] = _mm_sub_pd(dy[h], vy);
      dz[h] = _mm_sub_pd(dz[h], vz);
      quad[h] = _mm_add_pd(_mm_add_pd(_mm_mul_pd(dx[h], dx[h]), _mm_mul_pd(dy[h], dy[h])),
                           _mm_mul_pd(dz[h], dz[h]));
      within |= _mm_movemask_pd(_mm_cmplt_pd(quad[h], vrange)) << (2 * h);
    }
    // The padding past the last object is no number: never within range.
    if (within == 0) continue;
    if (!have_forward) {
      forward();
      vfx = _mm_set1_pd(fx);
      vfy = _mm_set1_pd(fy);
      vfz = _mm_set1_pd(fz);
    }
    int keep = 0, ask = 0;
    for (int h = 0; h < 2; ++h) {
      const __m128d dot =
          _mm_add_pd(_mm_add_pd(_mm_mul_pd(vfx, dx[h]), _mm_mul_pd(vfy, dy[h])), _mm_mul_pd(vfz, dz[h]));
      int seen_two, ask_two;
      view.JudgeTwo(dot, quad[h], seen_two, ask_two);
      keep |= (seen_two | ask_two) << (2 * h);
      ask |= ask_two << (2 * h);
    }
    keep &= within;
    double quads[4];
    _mm_storeu_pd(quads, quad[0]);
    _mm_storeu_pd(quads + 2, quad[1]);
    for (unsigned int i = 0; i < 4; ++i) {
      kept[n_kept] = static_cast<unsigned int>(k + i) | (((ask >> i) & 1) ? kAskTheRule : 0u);
      kept_quad[n_kept] = quads[i];
      n_kept += static_cast<std::size_t>((keep >> i) & 1);
    }
    if (crowded) {
      for (; emitted < n_kept; ++emitted) emit(emitted);
    }
  }
#else
  for (std::size_t k = 0; k < n; ++k) {
    const double dx = static_cast<double>(rx[k]) - x;
    const double dy = static_cast<double>(ry[k]) - y;
    const double dz = static_cast<double>(rz[k]) - z;
    const double quad = dx * dx + dy * dy + dz * dz;
    if (!(quad < quad_range)) continue;
    forward();
    const QVFieldOfView::Verdict verdict = view.Judge(fx * dx + fy * dy + fz * dz, quad);
    if (verdict == QVFieldOfView::kUnseen) continue;
    kept_quad[n_kept] = quad;
    kept[n_kept++] = static_cast<unsigned int>(k) | (verdict == QVFieldOfView::kAsk ? kAskTheRule : 0u);
  }
#endif

  for (; emitted < n_kept; ++emitted) emit(emitted);
  m_VisionList.erase(vision, vision_end);
  m_ReachList.erase(reach, reach_end);
  m_nNearestReachable = nearest;
}

void QVAgent::UpdateVisionAskingTheAgent(unsigned int n_native) {
  // Each of the agent's own queries that is not native is asked as often
  // and in the order the rule reads it; a native one is read directly.
  // Whatever the queries do, the walk stays sound: an object's place is
  // read before them, the walk goes on by identifier, and the lists are
  // written once it is over.
  const QVObjectMap& map = *QVWorld::GetInstance()->GetObjectMap();
  const double quad_range = m_fVisionQuadRange;
  const QVFieldOfView view(m_fVisionAngle);
  bool have_forward = false;
  double fx = 0.0, fy = 0.0, fz = 0.0;
  std::vector<int> seen;
  std::vector<int> reachable;
  int nearest = -1;
  double best = kNoNearestBeyond;
  auto ask = [&](unsigned int query, float (QVAgent::*own)(), float value) {
    return (n_native & query) ? value : (this->*own)();
  };

  auto consider = [&](int id, float ox, float oy, float oz) {
    const double dx = static_cast<double>(ox) - ask(kNativeX, &QVAgent::GetX, m_Position.m_fX);
    if (dx * dx > quad_range) return;
    const double dy = static_cast<double>(oy) - ask(kNativeY, &QVAgent::GetY, m_Position.m_fY);
    if (dy * dy > quad_range) return;
    const double dz = static_cast<double>(oz) - ask(kNativeZ, &QVAgent::GetZ, m_Position.m_fZ);
    if (dz * dz > quad_range) return;
    const double d2 = dx * dx + dy * dy + dz * dz;
    if (!(d2 < quad_range)) return;
    if (!have_forward) {
      const float xrot = ask(kNativeXrot, &QVAgent::GetXrot, m_Rotation.m_fX);
      const float yrot = ask(kNativeYrot, &QVAgent::GetYrot, m_Rotation.m_fY);
      const float zrot = ask(kNativeZrot, &QVAgent::GetZrot, m_Rotation.m_fZ);
      QVFieldOfView::Forward(xrot, yrot, zrot, fx, fy, fz);
      have_forward = true;
    }
    if (!view.Sees(fx * dx + fy * dy + fz * dz, d2)) return;
    seen.push_back(id);
    if (m_fReach != 0.0f && d2 < m_fQuadReach) {
      if (d2 < best) {
        nearest = id;
        best = d2;
      }
      reachable.push_back(id);
    }
  };
  for (auto it = map.begin(); it != map.end();) {
    const int id = it->first;
    const QVObject* object = it->second;
    if (object && object->IsActive()) {
      const float ox = object->QVObject::GetX();
      const float oy = object->QVObject::GetY();
      const float oz = object->QVObject::GetZ();
      const int own_id = (n_native & kNativeID) ? m_nID : GetID();
      if (id != own_id) consider(id, ox, oy, oz);
    }
    it = map.upper_bound(id);
  }
  {
    ListRewriter vision(m_VisionList);
    for (int id : seen) vision.Append(id);
    ListRewriter reach(m_ReachList);
    for (int id : reachable) reach.Append(id);
  }
  m_VisionListIterator = m_VisionList.end();
  m_ReachListIterator = m_ReachList.end();
  m_nNearestReachable = nearest;
}

void QVAgent::PrintVisionList() {
  QVPrintf("Vision List: ");
  for (int id : m_VisionList) QVPrintf(" %d ", id);
  QVPutchar('\n');
}

void QVAgent::PrintReachList() {
  QVPrintf("Reach List: ");
  for (int id : m_ReachList) QVPrintf(" %d ", id);
  QVPutchar('\n');
}

void QVAgent::StartAction(QVAction& c_action) {
  if (!c_action.IsFlaggable()) {
    c_action.Execute(Interface());
  } else if (!c_action.IsTimeable()) {
    c_action.Activate();
  } else {
    c_action.Activate(QVWorld::GetInstance()->GetTime());
  }
}

void QVAgent::Think() {
  InUse in_use(*this);
  if (m_bDead) return;
  QVWorld* world = QVWorld::GetInstance();

  // One clock reading ends a stage and starts the next; the brain work's
  // start is also the time of this thought.
  const QVTime vision_start = QVOS::GetTime();
  UpdateVision();
  const QVTime vision_end = QVOS::GetTime();
  world->m_dPROFILEVision += vision_end - vision_start;

  // By index: a perception may add to the list without spoiling the walk.
  for (std::size_t i = 0; i < m_PerceptionList.size(); ++i) {
    if (m_PerceptionList[i]) m_PerceptionList[i]->Update(*Interface());
  }
  world->m_dPROFILEUpdatePerceptions += QVOS::GetTime() - vision_end;

  MandatoryThink();
  if (!m_pBrain || m_bDead) return;

  const QVTime start = QVOS::GetTime();
  const QVTime now = start;
  m_dTimeSinceLastThink = m_dTimeOfLastThink >= 0.0 ? now - m_dTimeOfLastThink : 0.0;
  m_dTimeOfLastThink = now;

  QVReturnedActions returned(*this, m_pBrain->Think(), false);
  returned.StartAll();
  if (m_bDead) return;

  // Returned entries are compared by pointer only: some are destroyed by now.
  for (std::size_t i = 0; i < m_ActionList.size(); ++i) {
    QVAction* bound = m_ActionList[i];
    if (!bound || !bound->IsRuleBound() || !bound->IsActive()) continue;
    for (const QVAction* entry : returned.List()) {
      if (entry == bound) continue;
      bound->DeActivate();
      bound->Execute(Interface());
    }
  }
  world->m_dPROFILEThink += QVOS::GetTime() - start;
}

void QVAgent::MandatoryThink() {
  InUse in_use(*this);
  if (!m_pMandatoryBrain || m_bDead) return;
  QVReturnedActions returned(*this, m_pMandatoryBrain->Think(), true);
  returned.StartAll();
}

bool QVAgent::Execute() {
  InUse in_use(*this);
  if (m_bDead) return false;
  bool any_active = false;
  for (std::size_t i = 0; i < m_ActionList.size(); ++i) {
    QVAction* action = m_ActionList[i];
    if (!action || !action->IsActive()) continue;
    any_active = true;
    if (action->IsTimeable()) action->UpdateTime(QVWorld::GetInstance()->GetTime());
    action->Execute(Interface());
  }
  return any_active;
}

}  // namespace quarvel
