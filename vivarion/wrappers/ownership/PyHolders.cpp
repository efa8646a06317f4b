#include <algorithm>

#include "ownership/PyRecords.h"
#include "quarvel/QVObject.h"
#include "quarvel/QVWorld.h"
#include "quarvel/nodeloom/QVNLBusyScope.h"

// Holders and what they keep: which native owner holds an object (and the
// proxy and Python object it took for it), what each object keeps alive
// for the pointers native code keeps without owning, and the end of both
// when a record goes.

namespace pyproxy {

using records::Ensure;
using records::Find;
using records::Kept;
using records::Record;

namespace {

char g_runner_holder;
char g_handler_holder;
char g_thought_holder;

bool HolderAlive(const Record& r) { return r.holder && LiveSerial(r.holder) == r.holder_serial; }

// The record under `key` no longer names its holder (`r` is that record).
void DropHolder(Record& r, void* key) {
  if (!r.holder) return;
  if (Record* h = Find(r.holder)) {
    if (h->held) h->held->erase(key);
  }
  r.holder = nullptr;
}

// The record under `key` names `holder` from now on, taken once.
void SetHolder(Record& r, void* key, void* holder) {
  if (r.holder != holder) DropHolder(r, key);
  Record& h = Ensure(holder);
  if (!h.held) h.held = new std::unordered_set<void*>();
  h.held->insert(key);
  r.holder = holder;
  r.holder_serial = h.serial;
  r.holds = 1;
}

// The holder lets go of the object however often it took it: the proxy
// owns it again and a bridge object no longer holds its Python object.
void Release(Record& r, void* key) {
  DropHolder(r, key);
  r.holds = 0;
  r.deletable = false;
  PyObject* proxy = r.proxy;
  PyDirector* director = r.director;
  r.proxy = nullptr;
  r.director = nullptr;
  if (proxy) reinterpret_cast<PyProxyObject*>(proxy)->own = 1;
  // Either release may be the last reference: the object then goes here.
  if (director) director->py_reclaim();
  Py_XDECREF(proxy);
}

void GiveBackEach(void* holder, const std::vector<void*>& keys) {
  for (void* key : keys) {
    Record* r = Find(key);
    if (!r || r->holder != holder) continue;
    // Its holder let go of it and destroys it once the walk still using it
    // ends: handed back, a dropped proxy would destroy it under that walk.
    // It stays unowned until its destruction notice.
    if (quarvel::QVNLBusyScope::IsDisposing(key)) continue;
    Release(*r, key);
  }
}

void RaiseOwned(const char* fn, int argn, const char* decl, const char* why) {
  PyErr_Format(PyExc_ValueError, "in method '%s', argument %d of type '%s' (%s)", fn, argn, decl, why);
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
    records::Defer(d.ref);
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
      records::Defer(it->ref);
      it = keeps.erase(it);
    }
  }
}

}  // namespace

namespace records {

void EndHolding(void* key, Record& r) {
  DropHolder(r, key);
  delete r.held;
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
  // The proxy has given up its object, or its object is gone: its
  // collection touches nothing native, so it may go at once.
  if (r.proxy && Py_IsInitialized()) Py_DECREF(r.proxy);
}

}  // namespace records

// ---- holders ------------------------------------------------------------------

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
  if (!IsHeldByAnother(key, holder)) return true;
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
  if (--r->holds <= 0) Release(*r, key);
}

void GiveBackKeepingKey(void* key, void* released_ptr, void* holder, const char* slot, PyObject* arg,
                        void* kept, void* kept_ptr, Unlink unlink) {
  const Record* r = key ? Find(key) : nullptr;
  if (!r || r->holder != holder) return;
  // Kept only once it goes back; the keep may make its record anew.
  if (r->holds <= 1) KeepKey(key, released_ptr, slot, arg, kept, kept_ptr, KEEP_UNTIL_TAKEN, unlink);
  GiveBack(key, holder);
}

void ClearOwn(PyObject* arg, void* key) {
  if (PyProxyObject* p = FindProxyOf(arg, key)) p->own = 0;
}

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

bool IsHeldByAnother(void* key, void* holder) {
  const Record* r = key ? Find(key) : nullptr;
  return r && HolderAlive(*r) && r->holder != holder;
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

// ---- what holders keep ----------------------------------------------------------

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

}  // namespace pyproxy
