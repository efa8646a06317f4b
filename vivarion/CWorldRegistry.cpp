#include "CWorld.h"

#include <algorithm>

#include "CSimObject.h"
#include "CWorldWalks.h"
#include "quarvel/qvoutput.h"

// The kind code decides; the object's own physical self (a cast's answer)
// guards against a code set by hand on an object of another class.
CPhysicsObject* CWorld::AsPhysical(CSimObject* p_object) {
  if (!cworld::IsPhysicalKind(p_object->GetType())) return nullptr;
  return p_object->m_pPhysical;
}

void CWorld::AddObject(CSimObject* p_object) {
  if (!p_object) return;
  if (m_cObjList.emplace(p_object->GetID(), p_object).second) ++m_nRegistryRevision;
}

CSimObject* CWorld::GetObject(int n_id) {
  auto it = m_cObjList.find(n_id);
  return it == m_cObjList.end() ? nullptr : it->second;
}

void CWorld::RemoveObject(int n_id) {
  auto it = m_cObjList.find(n_id);
  if (it == m_cObjList.end()) {
    quarvel::QVPuts("Error removing object.");
    quarvel::QVFlush();
    return;
  }
  CSimObject* p_object = it->second;
  EraseEntry(it);
  RemoveObject(p_object);
}

void CWorld::ForgetObject(CSimObject* p_object) {
  auto it = m_cObjList.find(p_object->GetID());
  if (it != m_cObjList.end() && it->second == p_object) EraseEntry(it);
}

void CWorld::RemoveObject(CSimObject* p_object) {
  if (!p_object) return;
  ForgetObject(p_object);
  bool b_visited = false;
  for (Visit& visit : m_Visits) {
    if (visit.p_object != p_object) continue;
    if (visit.b_removal) return;  // already on its way out
    visit.b_removed = true;
    b_visited = true;
  }
  if (b_visited) return;  // destroyed once the walk has left it
  auto parked = std::find(m_ParkedRemovals.begin(), m_ParkedRemovals.end(), p_object);
  if (parked != m_ParkedRemovals.end()) m_ParkedRemovals.erase(parked);
  DestroyRemoved(p_object);
}

bool CWorld::IsVisited(const CSimObject* p_object) {
  for (const Visit& visit : m_Visits)
    if (visit.p_object == p_object) return true;
  return false;
}

void CWorld::DestroyRemoved(CSimObject* p_object) {
  // A removal asked for by its own hooks is the one already running.
  VisitScope scope(p_object, true);
  p_object->Destroy();
  scope.Close();
  // The destructor takes the engine object with it.
  delete p_object;
}

void CWorld::FinishParkedRemovals() {
  while (!m_ParkedRemovals.empty()) {
    CSimObject* p_object = m_ParkedRemovals.back();
    m_ParkedRemovals.pop_back();
    DestroyRemoved(p_object);
  }
}

void CWorld::EraseEntry(CObjectList::iterator it) {
  m_cObjList.erase(it);
  ++m_nRegistryRevision;
}

void CWorld::ObjectDestroyed(CSimObject* p_object) {
  ForgetObject(p_object);
  for (Visit& visit : m_Visits)
    if (visit.p_object == p_object) visit.p_object = nullptr;
  m_ParkedRemovals.erase(
      std::remove(m_ParkedRemovals.begin(), m_ParkedRemovals.end(), p_object),
      m_ParkedRemovals.end());
}
