#include <unordered_map>

#include "ownership/PyRecords.h"
#include "quarvel/qvlifetime.h"

// The records of live objects. Native code tells the end of every library
// object through the destruction notice; a record erased there makes every
// proxy of the object, and of its views, stale.

namespace pyproxy {

namespace records {

namespace {

using Records = std::unordered_map<void*, Record>;

Records& AllRecords() {
  static auto* records = new Records();  // outlives every static destructor
  return *records;
}

std::uint64_t g_next_serial = 0;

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

void Erase(void* key) {
  Records& records = AllRecords();
  const auto it = records.find(key);
  if (it == records.end()) return;
  Record r = std::move(it->second);
  records.erase(it);
  SerialMemo& memo = MemoOf(key);
  if (memo.key == key) memo = SerialMemo{};
  EndHolding(key, r);
  Defer(ForgetArgument(key));
}

void OnDestroyed(const void* object) { Erase(const_cast<void*>(object)); }

}  // namespace

Record* Find(void* key) {
  Records& records = AllRecords();
  const auto it = records.find(key);
  return it == records.end() ? nullptr : &it->second;
}

Record& Ensure(void* key) {
  auto [it, inserted] = AllRecords().try_emplace(key);
  if (inserted) it->second.serial = ++g_next_serial;
  return it->second;
}

}  // namespace records

void LiveTrack(void* key) {
  if (!key) return;
  // A record left under this address belonged to an earlier object whose
  // end went untold.
  records::Erase(key);
  records::Ensure(key);
}

void LiveForget(void* key) {
  if (key) records::Erase(key);
}

std::uint64_t LiveSerial(void* key) {
  if (!key) return 0;
  records::SerialMemo& memo = records::MemoOf(key);
  if (memo.key == key) return memo.serial;
  const records::Record* r = records::Find(key);
  if (!r) return 0;
  memo = records::SerialMemo{key, r->serial};
  return r->serial;
}

std::uint64_t LiveEnsure(void* key) { return key ? records::Ensure(key).serial : 0; }

void InstallLifetime() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  records::Ensure(RunnerHolder());
  records::Ensure(HandlerHolder());
  records::Ensure(ThoughtHolder());
  quarvel::QVSetDestroyNotice(records::OnDestroyed);
}

}  // namespace pyproxy
