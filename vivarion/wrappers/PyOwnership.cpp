#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "PyRuntime.h"
#include "quarvel/QVAction.h"
#include "quarvel/QVObject.h"
#include "quarvel/QVWorld.h"
#include "quarvel/nodeloom/INLComponent.h"
#include "quarvel/nodeloom/QVNLBusyScope.h"
#include "quarvel/qvlifetime.h"

// The records of live objects and of their native owners. Native code tells
// the end of every library object through the destruction notice; a record
// erased there makes every proxy of the object, and of its views, stale.

namespace pyproxy {

namespace {

struct Kept {
  const char* slot;
  PyObject* ref;  // counted
  void* key;      // the kept object's record
  void* kept_ptr;
  void* keeper_ptr;
  KeepMode mode;
  Unlink unlink;
};

struct Record {
  std::uint64_t serial = 0;
  void* holder = nullptr;  // the native owner, valid while holder_serial is its serial
  std::uint64_t holder_serial = 0;
  int holds = 0;                       // take-overs by that holder not yet given back
  PyObject* proxy = nullptr;           // counted: the proxy whose ownership it took
  PyDirector* director = nullptr;      // a bridge object the take-over disowned
  // The records whose holder is this object: what its end gives back,
  // found without a walk over every record.
  std::unordered_set<void*>* held = nullptr;
  bool deletable = false;              // delete_ may destroy it while held
  std::vector<Kept>* keeps = nullptr;  // what this object keeps alive
  std::vector<void*>* keepers = nullptr;  // records whose keeps name this object
  // The bridge object whose ownership table holds this object's former own
  // flag, under `taken_as`, while that bridge object lives.
  const PyDirector* taken_by = nullptr;
  void* taken_as = nullptr;
  void* taken_by_key = nullptr;
  std::uint64_t taken_by_serial = 0;
};

using Records = std::unordered_map<void*, Record>;

Records& AllRecords() {
  static auto* records = new Records();  // outlives every static destructor
  return *records;
}

std::uint64_t g_next_serial = 0;
char g_runner_holder;
char g_handler_holder;
char g_thought_holder;

Record* Find(void* key) {
  Records& records = AllRecords();
  const auto it = records.find(key);
  return it == records.end() ? nullptr : &it->second;
}

// A record stays where it is until erased, whatever is inserted meanwhile.
Record& Ensure(void* key) {
  auto [it, inserted] = AllRecords().try_emplace(key);
  if (inserted) it->second.serial = ++g_next_serial;
  return it->second;
}

bool HolderAlive(const Record& r) { return r.holder && LiveSerial(r.holder) == r.holder_serial; }

// The record under `key` no longer names its holder (`r` is that record).
void DropHolder(Record& r, void* key) {
  if (!r.holder) return;
  if (Record* h = Find(r.holder)) {
    if (h->held) h->held->erase(key);
  }
  r.holder = nullptr;
}

// The record under `key` names `holder` from now on, with a fresh count.
void SetHolder(Record& r, void* key, void* holder) {
  if (r.holder != holder) DropHolder(r, key);
  Record& h = Ensure(holder);
  if (!h.held) h.held = new std::unordered_set<void*>();
  h.held->insert(key);
  r.holder = holder;
  r.holder_serial = h.serial;
  r.holds = 1;
}

// The serials last read, by address: every proxy's use asks for one, mostly
// of the few objects a script is working with. A record's serial never
// changes while it lasts, and Erase forgets its entry here.
struct SerialMemo {
  void* key = nullptr;
  std::uint64_t serial = 0;
};
SerialMemo g_memo[256];

SerialMemo& MemoOf(void* key) {
  const auto k = reinterpret_cast<std::uintptr_t>(key);
  return g_memo[((k >> 4) ^ (k >> 12)) & 255];
}

// ---- releases ------------------------------------------------------------------
// A destruction notice arrives in the middle of native code: Python objects
// kept alive for the object are released later, at the interpreter's next
// safe point, where whatever their release runs cannot meet a half-done walk.

std::vector<PyObject*>& Deferred() {
  static auto* deferred = new std::vector<PyObject*>();
  return *deferred;
}
bool g_release_scheduled = false;

int RunDeferred(void*) {
  g_release_scheduled = false;
  // A release may defer more: those wait for the next safe point.
  std::vector<PyObject*> now;
  now.swap(Deferred());
  for (PyObject* o : now) Py_DECREF(o);
  return 0;
}

void Defer(PyObject* o) {
  if (!o || !Py_IsInitialized()) return;
  Deferred().push_back(o);
  if (!g_release_scheduled && Py_AddPendingCall(RunDeferred, nullptr) == 0) g_release_scheduled = true;
}

// The proxy a record held has given up its object, or its object is gone:
// its collection touches nothing native, so it may go at once.
void ReleaseProxy(PyObject* proxy) {
  if (proxy && Py_IsInitialized()) Py_DECREF(proxy);
}

void DropKeeperLink(void* kept, void* keeper) {
  Record* r = Find(kept);
  if (!r || !r->keepers) return;
  auto& ks = *r->keepers;
  const auto it = std::find(ks.begin(), ks.end(), keeper);
  if (it != ks.end()) ks.erase(it);
}

// Drops the keeper's entries that `match` selects, undoing nothing native.
template <class Match>
void DropKeeps(void* keeper, Match match) {
  Record* k = Find(keeper);
  if (!k || !k->keeps) return;
  std::vector<Kept> dropped;
  auto& keeps = *k->keeps;
  for (auto it = keeps.begin(); it != keeps.end();) {
    if (match(*it)) {
      dropped.push_back(*it);
      it = keeps.erase(it);
    } else {
      ++it;
    }
  }
  for (const Kept& d : dropped) {
    DropKeeperLink(d.key, keeper);
    Defer(d.ref);
  }
}

// The kept object is gone first: each keeper forgets its pointer.
void UnlinkKeepers(void* kept, std::vector<void*>& keepers) {
  for (void* keeper : keepers) {
    Record* k = Find(keeper);
    if (!k || !k->keeps) continue;
    auto& keeps = *k->keeps;
    for (auto it = keeps.begin(); it != keeps.end();) {
      if (it->key != kept) {
        ++it;
        continue;
      }
      if (it->unlink) it->unlink(it->keeper_ptr, it->kept_ptr);
      Defer(it->ref);
      it = keeps.erase(it);
    }
  }
}

void Erase(void* key) {
  Records& records = AllRecords();
  const auto it = records.find(key);
  if (it == records.end()) return;
  DropHolder(it->second, key);
  Record r = std::move(it->second);
  records.erase(it);
  delete r.held;
  SerialMemo& memo = MemoOf(key);
  if (memo.key == key) memo = SerialMemo{};
  if (r.keeps) {
    for (const Kept& k : *r.keeps) {
      DropKeeperLink(k.key, key);
      Defer(k.ref);
    }
    delete r.keeps;
  }
  if (r.keepers) {
    UnlinkKeepers(key, *r.keepers);
    delete r.keepers;
  }
  if (r.taken_by && LiveSerial(r.taken_by_key) == r.taken_by_serial) r.taken_by->py_release_ownership(r.taken_as);
  ReleaseProxy(r.proxy);
  Defer(ForgetArgument(key));
}

void OnDestroyed(const void* object) { Erase(const_cast<void*>(object)); }

void RaiseOwned(const char* fn, int argn, const char* decl, const char* why) {
  PyErr_Format(PyExc_ValueError, "in method '%s', argument %d of type '%s' (%s)", fn, argn, decl, why);
}

}  // namespace

void ReleaseDeferred() {
  if (!Deferred().empty()) RunDeferred(nullptr);
}

// ---- records ------------------------------------------------------------------

void LiveTrack(void* key) {
  if (!key) return;
  // A record left under this address belonged to an earlier object whose
  // end went untold.
  Erase(key);
  Ensure(key);
}

void LiveForget(void* key) {
  if (key) Erase(key);
}

std::uint64_t LiveSerial(void* key) {
  if (!key) return 0;
  SerialMemo& memo = MemoOf(key);
  if (memo.key == key) return memo.serial;
  const Record* r = Find(key);
  if (!r) return 0;
  memo = SerialMemo{key, r->serial};
  return r->serial;
}

std::uint64_t LiveEnsure(void* key) { return key ? Ensure(key).serial : 0; }

void InstallLifetime() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  Ensure(&g_runner_holder);
  Ensure(&g_handler_holder);
  Ensure(&g_thought_holder);
  quarvel::QVSetDestroyNotice(OnDestroyed);
}

// ---- ownership ----------------------------------------------------------------

void* EngineWorldHolder() { return LiveKey(quarvel::QVWorld::GetInstance()); }
void* RunnerHolder() { return &g_runner_holder; }
void* HandlerHolder() { return &g_handler_holder; }
void* ThoughtHolder() { return &g_thought_holder; }

bool CanTakeOver(void* key, void* holder, const char* fn, int argn, const char* decl) {
  // Its former holder destroys it once the walk still using it ends.
  if (key && quarvel::QVNLBusyScope::IsDisposing(key)) {
    RaiseOwned(fn, argn, decl, "it is being destroyed");
    return false;
  }
  const Record* r = key ? Find(key) : nullptr;
  if (!r || !HolderAlive(*r) || r->holder == holder) return true;
  RaiseOwned(fn, argn, decl, "it belongs to another native owner");
  return false;
}

void TakeOverKey(PyObject* arg, void* key, void* holder, PyDirector* director, bool deletable) {
  if (!key || !holder) return;
  Record& r = Ensure(key);
  if (HolderAlive(r) && r.holder == holder) {
    ++r.holds;
  } else {
    SetHolder(r, key, holder);
  }
  r.deletable = deletable;
  if (PyProxyObject* p = FindProxyOf(arg, key)) {
    p->own = 0;
    if (!r.proxy) {
      Py_INCREF(p);
      r.proxy = reinterpret_cast<PyObject*>(p);
    }
  }
  if (director) {
    director->py_disown();
    r.director = director;
  }
  DropKeeps(key, [](const Kept& k) { return k.mode == KEEP_UNTIL_TAKEN; });
}

void GiveBack(void* key, void* holder) {
  Record* r = key ? Find(key) : nullptr;
  if (!r || r->holder != holder) return;
  if (--r->holds > 0) return;
  DropHolder(*r, key);
  r->holds = 0;
  r->deletable = false;
  PyObject* proxy = r->proxy;
  PyDirector* director = r->director;
  r->proxy = nullptr;
  r->director = nullptr;
  if (proxy) reinterpret_cast<PyProxyObject*>(proxy)->own = 1;
  // Either release may be the last reference: the object then goes here.
  if (director) director->py_reclaim();
  Py_XDECREF(proxy);
}

void GiveBackKeepingKey(void* key, void* released_ptr, void* holder, const char* slot, PyObject* arg,
                        void* kept, void* kept_ptr, Unlink unlink) {
  Record* r = key ? Find(key) : nullptr;
  if (!r || r->holder != holder) return;
  if (r->holds > 1) {
    --r->holds;
    return;
  }
  KeepKey(key, released_ptr, slot, arg, kept, kept_ptr, KEEP_UNTIL_TAKEN, unlink);
  GiveBack(key, holder);
}

void ClearOwn(PyObject* arg, void* key) {
  if (PyProxyObject* p = FindProxyOf(arg, key)) p->own = 0;
}

namespace {

void GiveBackEach(void* holder, const std::vector<void*>& keys) {
  for (void* key : keys) {
    if (Record* r = Find(key)) {
      if (r->holder != holder) continue;
      // Its holder let go of it and destroys it once the walk still using
      // it ends: handed back, a dropped proxy would destroy it under that
      // walk. It stays unowned until its destruction notice.
      if (quarvel::QVNLBusyScope::IsDisposing(key)) continue;
      r->holds = 1;
      GiveBack(key, holder);
    }
  }
}

}  // namespace

std::vector<void*> HeldBy(void* key) {
  const Record* h = key ? Find(key) : nullptr;
  if (!h || !h->held) return {};
  return std::vector<void*>(h->held->begin(), h->held->end());
}

void GiveBackAll(void* holder) { GiveBackEach(holder, HeldBy(holder)); }

void ForgetDeleted(std::uintptr_t id, const std::vector<void*>& held) {
  void* key = reinterpret_cast<void*>(id);
  LiveForget(key);
  GiveBackEach(key, held);
}

void MarkPart(void* key, void* holder) {
  if (!key || !holder) return;
  Record& r = Ensure(key);
  if (HolderAlive(r)) return;
  // What the script gave the holder to keep is the script's, not a part.
  if (r.keepers && std::find(r.keepers->begin(), r.keepers->end(), holder) != r.keepers->end()) return;
  SetHolder(r, key, holder);
  r.deletable = false;
}

bool IsHeld(void* key) {
  const Record* r = key ? Find(key) : nullptr;
  return r && HolderAlive(*r);
}

void NoteTakenBy(void* key, void* taken_as, const PyDirector& director) {
  if (!key) return;
  void* director_key = const_cast<void*>(dynamic_cast<const void*>(&director));
  const std::uint64_t director_serial = LiveEnsure(director_key);
  Record& r = Ensure(key);
  r.taken_by = &director;
  r.taken_as = taken_as;
  r.taken_by_key = director_key;
  r.taken_by_serial = director_serial;
}

bool IsHeldByAnother(void* key, void* holder) {
  const Record* r = key ? Find(key) : nullptr;
  return r && HolderAlive(*r) && r->holder != holder;
}

bool CanDelete(void* key, bool in_use, const char* fn, const char* decl) {
  if (in_use) {
    RaiseOwned(fn, 1, decl, "native code is using it");
    return false;
  }
  const Record* r = key ? Find(key) : nullptr;
  if (!r || !HolderAlive(*r) || r->deletable) return true;
  RaiseOwned(fn, 1, decl, "it belongs to native code");
  return false;
}

bool InUseNatively(const quarvel::QVObject* p) { return p && p->IsInUse(); }
bool InUseNatively(const quarvel::QVWorld* p) { return p && p->IsInUse(); }

void KeepKey(void* keeper, void* keeper_ptr, const char* slot, PyObject* arg, void* kept, void* kept_ptr,
             KeepMode mode, Unlink unlink) {
  if (!keeper || !kept || !arg) return;
  if (mode != KEEP_ADD) Unkeep(keeper, slot);
  Record& r = Ensure(kept);
  Record& k = Ensure(keeper);
  if (!k.keeps) k.keeps = new std::vector<Kept>();
  Py_INCREF(arg);
  k.keeps->push_back(Kept{slot, arg, kept, kept_ptr, keeper_ptr, mode, unlink});
  if (!r.keepers) r.keepers = new std::vector<void*>();
  r.keepers->push_back(keeper);
}

void Unkeep(void* keeper, const char* slot) {
  if (keeper) DropKeeps(keeper, [slot](const Kept& k) { return k.slot == slot; });
}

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
      if (a && EntryAlive(key, copy->serials[i]) && !IsHeldByAnother(key, &g_thought_holder) &&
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
