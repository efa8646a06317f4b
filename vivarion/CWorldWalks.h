#ifndef VIVARION_CWORLDWALKS_H
#define VIVARION_CWORLDWALKS_H

// The world runner's walks over its registered objects and the visit that
// keeps an object alive while a walk calls its hooks, for its source files.

#include <cstdint>
#include <iterator>
#include <vector>

#include "CPhysicsObject.h"
#include "CSimObject.h"
#include "CWorld.h"

namespace cworld {

inline bool IsPhysicalKind(int n_type) {
  return n_type == static_cast<int>(CSimObject::TYPE_PHYSICSOBJECT) ||
         n_type == static_cast<int>(CSimObject::TYPE_PHYSICSAGENT) ||
         n_type == static_cast<int>(CSimObject::TYPE_PHYSICSTHING);
}

}  // namespace cworld

// Visits every registered object in ascending identifier order. The visitor
// may add or remove objects on the way: objects added behind the current one
// are visited, removed ones never reached.
template <typename Visitor>
void CWorld::WalkObjects(Visitor visit) {
  WalkObjectsFrom(m_cObjList.begin(), visit);
}

template <typename Visitor>
void CWorld::WalkObjectsFrom(CObjectList::iterator it, Visitor& visit) {
  while (it != m_cObjList.end()) {
    const int n_id = it->first;
    const std::uint64_t n_revision = m_nRegistryRevision;
    visit(it->second);
    // Unless the registry changed meanwhile the iterator is still good.
    it = m_nRegistryRevision == n_revision ? std::next(it) : m_cObjList.upper_bound(n_id);
  }
}

// The same walk over the physical objects only, read from an array while
// the registry stays as it is.
template <typename Visitor>
void CWorld::WalkPhysicalObjects(Visitor visit) {
  if (m_nPhysicalObjectsRevision != m_nRegistryRevision) {
    m_PhysicalObjects.clear();
    for (const auto& entry : m_cObjList)
      if (entry.second->m_pPhysical) m_PhysicalObjects.push_back(entry.second->m_pPhysical);
    m_nPhysicalObjectsRevision = m_nRegistryRevision;
  }
  const std::uint64_t n_revision = m_nRegistryRevision;
  for (size_t i = 0; i < m_PhysicalObjects.size(); ++i) {
    CPhysicsObject* p_object = m_PhysicalObjects[i];
    const int n_id = p_object->GetID();
    if (cworld::IsPhysicalKind(p_object->GetType())) visit(p_object);
    if (m_nRegistryRevision != n_revision) {
      // A hook changed the registry: the rest goes by the map.
      auto rest = [&visit](CSimObject* p_next) {
        if (CPhysicsObject* p_physical = AsPhysical(p_next)) visit(p_physical);
      };
      WalkObjectsFrom(m_cObjList.upper_bound(n_id), rest);
      return;
    }
  }
}

// Keeps an object alive while a walk calls its hooks: a removal meanwhile
// erases its entry but leaves its destruction to Close. A scope left by an
// exception parks that destruction instead, since it runs hooks itself.
class CWorld::VisitScope {
 public:
  explicit VisitScope(CSimObject* p_object, bool b_removal = false)
      : m_nDepth(m_Visits.size()) {
    m_Visits.push_back({p_object, b_removal, false});
  }
  ~VisitScope() {
    if (m_bOpen) {
      CSimObject* p_removed = Pop();
      if (p_removed) m_ParkedRemovals.push_back(p_removed);
    }
  }
  VisitScope(const VisitScope&) = delete;
  VisitScope& operator=(const VisitScope&) = delete;

  // The object was removed or destroyed meanwhile: the walk leaves it.
  bool Left() const {
    const Visit& visit = m_Visits[m_nDepth];
    return !visit.p_object || visit.b_removed;
  }
  void Close() {
    CSimObject* p_removed = Pop();
    if (p_removed) DestroyRemoved(p_removed);
  }

 private:
  // Ends the visit; answers the object if it is now to be destroyed.
  CSimObject* Pop() {
    m_bOpen = false;
    const Visit visit = m_Visits.back();
    m_Visits.pop_back();
    if (!visit.p_object || !visit.b_removed || visit.b_removal) return nullptr;
    // An outer visit of the same object, marked too, destroys it later.
    return IsVisited(visit.p_object) ? nullptr : visit.p_object;
  }

  size_t m_nDepth;
  bool m_bOpen = true;
};

// Calls a hook of every registered object, in a visit each.
template <typename Hook>
void CWorld::CallHooks(Hook hook) {
  WalkObjects([&hook](CSimObject* p_object) {
    VisitScope scope(p_object);
    hook(p_object);
    scope.Close();
  });
}

#endif
