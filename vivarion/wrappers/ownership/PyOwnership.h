#ifndef QUARVEL_PYOWNERSHIP_H
#define QUARVEL_PYOWNERSHIP_H

// Ownership across the Python boundary. The rule: what a script gives to a
// native owner (an agent, a brain, a grid, the engine world, the world
// runner) is that owner's from the call on: its proxy no longer owns it, the
// owner keeps it, Python object included, and destroys it. What an owner
// lets go of without destroying it is the script's again. A proxy of an
// object that is gone is refused, and delete_ of what a native owner holds
// is refused.
//
// Three concepts, a file each: the records of live objects (PyLiveRecords),
// holders and what they keep (PyHolders), and the releases of Python objects
// that wait for a safe point (PyDeferredReleases).

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <cstdint>
#include <type_traits>
#include <utility>
#include <vector>

#include "PyDirector.h"

namespace quarvel {
class QVObject;
class QVWorld;
}

namespace pyproxy {

// ---- records of live objects ----------------------------------------------
// Every library object that a proxy refers to is recorded under the address
// of its complete object with a serial; a proxy remembers the serial, so a
// proxy whose object is gone (its destructor told the listener, or delete_
// destroyed it) is refused instead of reached. The record also says which
// native owner holds the object and what it keeps alive.

void LiveTrack(void* key);   // a new object: a fresh serial
void LiveForget(void* key);  // the object is gone
std::uint64_t LiveSerial(void* key);  // 0 when not recorded
std::uint64_t LiveEnsure(void* key);  // recorded now if it was not
// Installs the listener of the library's destruction notices; once.
void InstallLifetime();

template <class T>
void* LiveKey(T* p) {
  if (!p) return nullptr;
  if constexpr (std::is_polymorphic_v<T>) {
    return dynamic_cast<void*>(p);
  } else {
    return const_cast<void*>(static_cast<const void*>(p));
  }
}

// The plain class itself, as native code builds it: its destruction notice
// forgets the record, whoever destroys it.
template <class T, class... A>
T* NewPlain(A&&... args) {
  T* p = new T(std::forward<A>(args)...);
  LiveTrack(LiveKey(p));
  return p;
}

// A bridge object built by new_: recorded like a plain one; its PyDirector
// part forgets the record when the object goes.
template <class T>
T* TrackDirector(T* p) {
  static_assert(std::is_base_of_v<PyDirector, T>, "a bridge class");
  void* key = LiveKey(p);
  LiveTrack(key);
  static_cast<PyDirector*>(p)->py_set_live_key(key);
  return p;
}

// While it lasts, proxies of `object` (a copy on the stack that a Python
// method is given) are valid; afterwards they are refused.
class LiveScope {
 public:
  explicit LiveScope(void* object) : m_Key(object) { LiveTrack(object); }
  ~LiveScope() { LiveForget(m_Key); }
  LiveScope(const LiveScope&) = delete;
  LiveScope& operator=(const LiveScope&) = delete;

 private:
  void* m_Key;
};

// ---- holders ------------------------------------------------------------------
// A holder is the native owner an object was handed to: another object (its
// key), or one of the class-wide owners below. A holder may take the same
// object more than once (an agent's brain and mandatory brain): each
// take-over counts, and the object goes back to Python when the holder has
// let go of it as often.

void* EngineWorldHolder();  // the process-wide engine world
void* RunnerHolder();       // the world runner's registry
void* HandlerHolder();      // the window's event receiver
void* ThoughtHolder();      // the thought a Python brain returned an action to

// Refuses (ValueError) an object that a live native owner other than
// `holder` holds already.
bool CanTakeOver(void* key, void* holder, const char* fn, int argn, const char* decl);
// Native code took the object: its proxy in `arg` no longer owns it, a
// bridge object holds its Python object, and the record names the holder.
// `deletable`: delete_ may destroy it still, which takes it from the holder.
void TakeOverKey(PyObject* arg, void* key, void* holder, PyDirector* director, bool deletable = false);
// The holder let go of it once, without destroying it; at the last of its
// take-overs the proxy owns it again and a bridge object no longer holds its
// Python object, so a dropped reference frees it.
void GiveBack(void* key, void* holder);
// Gives back at once whatever `holder` holds, however often it took it (the
// registry emptied at tear-down).
void GiveBackAll(void* holder);
// What the object under `key` holds now.
std::vector<void*> HeldBy(void* key);
// delete_ destroyed the object recorded as `id` (its key, as a number once
// the object is gone), which held `held` before: the record goes, and what it
// held and that outlived it goes back to Python.
void ForgetDeleted(std::uintptr_t id, const std::vector<void*>& held);
// A part the called object owns: held by it unless someone holds it already.
void MarkPart(void* key, void* holder);
// Refuses (ValueError) delete_ of an object a live native owner holds, or
// that native code is running on now (`in_use`, from InUseNatively).
bool CanDelete(void* key, bool in_use, const char* fn, const char* decl);
// Whether the engine is running the object's own thought or step, or the
// world's walk, now; other classes are never refused for it.
bool InUseNatively(const quarvel::QVObject* p);
bool InUseNatively(const quarvel::QVWorld* p);
inline bool InUseNatively(const void*) { return false; }
// The bridge object `director` recorded the object's former own flag under
// `taken_as`: the record goes when the object does.
void NoteTakenBy(void* key, void* taken_as, const PyDirector& director);
// Whether a live native owner holds the object (other than `holder`).
bool IsHeld(void* key);
bool IsHeldByAnother(void* key, void* holder);

// The proxy in `arg` of the object under `key` no longer owns it.
void ClearOwn(PyObject* arg, void* key);

// ---- what holders keep ----------------------------------------------------------

// What a keeper must undo in itself when the object it keeps is destroyed
// first; given the keeper's and the kept object's addresses as recorded.
typedef void (*Unlink)(void* keeper, void* kept);
enum KeepMode { KEEP_REPLACE, KEEP_ADD, KEEP_UNTIL_TAKEN };
// Native code keeps a pointer to `kept` without owning it: the keeper holds
// a counted reference to the Python object `arg` for as long as it keeps
// the pointer. KEEP_REPLACE replaces what the keeper kept under the same
// slot, KEEP_ADD adds, KEEP_UNTIL_TAKEN is dropped when the keeper is taken
// over by a native owner.
void KeepKey(void* keeper, void* keeper_ptr, const char* slot, PyObject* arg, void* kept, void* kept_ptr,
             KeepMode mode, Unlink unlink);
void Unkeep(void* keeper, const char* slot);

template <class K, class T>
void Keep(K* keeper, const char* slot, PyObject* arg, T* kept, KeepMode mode = KEEP_REPLACE,
          Unlink unlink = nullptr) {
  if (!keeper) return;
  if (!kept || arg == Py_None) {
    Unkeep(LiveKey(keeper), slot);
    return;
  }
  KeepKey(LiveKey(keeper), keeper, slot, arg, LiveKey(kept), kept, mode, unlink);
}

template <class K>
void KeepFor(void* holder, const char* slot, PyObject* arg, K* kept) {
  if (!kept || arg == Py_None) {
    Unkeep(holder, slot);
    return;
  }
  KeepKey(holder, nullptr, slot, arg, LiveKey(kept), kept, KEEP_REPLACE, nullptr);
}

// The holder let go of `released` once (a brain an agent no longer holds):
// as GiveBack, and once given back, while it still points at `kept` (the
// agent), it keeps that object's Python object alive until a native owner
// takes it again.
void GiveBackKeepingKey(void* key, void* released_ptr, void* holder, const char* slot, PyObject* arg,
                        void* kept, void* kept_ptr, Unlink unlink);

template <class T, class K>
void GiveBackKeeping(T* released, void* holder, const char* slot, PyObject* arg, K* kept, Unlink unlink) {
  if (released) GiveBackKeepingKey(LiveKey(released), released, holder, slot, arg, LiveKey(kept), kept, unlink);
}

// ---- deferred releases --------------------------------------------------------

// Releases now the Python objects whose release waits for a safe point.
void ReleaseDeferred();

}  // namespace pyproxy

#endif
