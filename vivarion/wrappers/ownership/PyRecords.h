#ifndef QUARVEL_PYRECORDS_H
#define QUARVEL_PYRECORDS_H

// The record of one live object, shared by the three parts of the ownership
// module: its serial (PyLiveRecords), its holder and what it keeps
// (PyHolders). Only those files include this header.

#include <cstdint>
#include <unordered_set>
#include <vector>

#include "PyRuntime.h"

namespace pyproxy {
namespace records {

// One pointer a keeper keeps to a kept object, and the Python object it
// holds alive for it.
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
  int holds = 0;                   // take-overs by that holder not yet given back
  PyObject* proxy = nullptr;       // counted: the proxy whose ownership it took
  PyDirector* director = nullptr;  // a bridge object the take-over disowned
  bool deletable = false;          // delete_ may destroy it while held
  // The records whose holder is this object: what its end gives back,
  // found without a walk over every record.
  std::unordered_set<void*>* held = nullptr;
  std::vector<Kept>* keeps = nullptr;     // what this object keeps alive
  std::vector<void*>* keepers = nullptr;  // records whose keeps name this object
  // The bridge object whose ownership table holds this object's former own
  // flag, under `taken_as`, while that bridge object lives.
  const PyDirector* taken_by = nullptr;
  void* taken_as = nullptr;
  void* taken_by_key = nullptr;
  std::uint64_t taken_by_serial = 0;
};

// The record under `key`, or null.
Record* Find(void* key);
// The record under `key`, made with a fresh serial if there was none. A
// record stays where it is until erased, whatever is inserted meanwhile.
Record& Ensure(void* key);

// PyHolders' part of a record's end: the holder forgets it, what it kept is
// released, its keepers forget their pointers, its take-over is undone.
void EndHolding(void* key, Record& r);
// PyDeferredReleases: the reference goes at the interpreter's next safe
// point (a destruction notice arrives in the middle of native code).
void Defer(PyObject* o);

}  // namespace records
}  // namespace pyproxy

#endif
