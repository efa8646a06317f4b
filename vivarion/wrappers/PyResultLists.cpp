#include <list>

#include "PyRuntime.h"
#include "quarvel/QVAction.h"
#include "quarvel/nodeloom/INLComponent.h"

// Lists returned by value: copies their proxies own, whose entries are
// checked against the records of live objects.

namespace pyproxy {

// ---- lists of actions returned by value ------------------------------------------

namespace {

// Every action class derives from QVAction alone, first: a QVAction pointer
// is the complete object's address, read without touching the object, which
// a copied list may no longer have.
void* ActionKey(quarvel::QVAction* a) { return static_cast<void*>(a); }

bool EntryAlive(void* key, std::uint64_t serial) { return serial && LiveSerial(key) == serial; }

void FreeActionList(void* p) {
  auto* copy = static_cast<ActionListCopy*>(p);
  LiveForget(&copy->list);
  if (copy->owns_actions) {
    std::size_t i = 0;
    for (quarvel::QVAction* a : copy->list) {
      void* key = ActionKey(a);
      // Held for the thought that returned it: nobody else owns it.
      if (a && EntryAlive(key, copy->serials[i]) && !IsHeldByAnother(key, ThoughtHolder()) &&
          !a->IsOwnedByAgent()) {
        delete a;
        LiveForget(key);
      }
      ++i;
    }
  }
  delete copy;
}

}  // namespace

PyObject* ResultActionList(std::list<quarvel::QVAction*> value, TypeInfo* ty, bool owns_actions) {
  auto* copy = new ActionListCopy{std::move(value), {}, owns_actions};
  copy->serials.reserve(copy->list.size());
  for (quarvel::QVAction* a : copy->list) {
    // A brain's fresh proposals are alive; a grid's kept list may name
    // actions that the agent has destroyed since, which stay unknown.
    copy->serials.push_back(!a ? 0 : owns_actions ? LiveEnsure(ActionKey(a)) : LiveSerial(ActionKey(a)));
  }
  LiveTrack(&copy->list);
  return NewCopyObj(&copy->list, ty, copy, FreeActionList);
}

ActionListCopy* FindActionListCopy(PyObject* obj, TypeInfo* ty) {
  for (PyProxyObject* p = FindProxy(obj); p; p = p->next ? FindProxy(p->next) : nullptr) {
    if (p->ty == ty && p->free_copy == FreeActionList) return static_cast<ActionListCopy*>(p->copy);
  }
  return nullptr;
}

std::list<quarvel::QVAction*> LiveActions(const ActionListCopy& copy) {
  std::list<quarvel::QVAction*> alive;
  std::size_t i = 0;
  for (quarvel::QVAction* a : copy.list) {
    if (a && EntryAlive(ActionKey(a), copy.serials[i])) alive.push_back(a);
    ++i;
  }
  return alive;
}

// ---- lists of prototype components returned by value ------------------------------

namespace {

using ComponentList = std::list<quarvel::INLComponent*>;
const char kPrototypeSlot[] = "prototype";

// keeper: the copied list, kept: one of its components, gone first.
void DropGoneComponent(void* keeper, void* kept) {
  static_cast<ComponentList*>(keeper)->remove(static_cast<quarvel::INLComponent*>(kept));
}

}  // namespace

PyObject* ResultComponentList(std::list<quarvel::INLComponent*> value, TypeInfo* ty) {
  auto* list = new ComponentList(std::move(value));
  PyObject* res = NewCopyObj(list, ty, list, FreeCopy<ComponentList>);
  if (!res) return nullptr;
  for (quarvel::INLComponent* c : *list) {
    if (c) KeepKey(list, list, kPrototypeSlot, Py_None, LiveKey(c), c, KEEP_ADD, DropGoneComponent);
  }
  return res;
}

}  // namespace pyproxy
