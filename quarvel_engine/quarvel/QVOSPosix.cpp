// Linux implementation of QVOS: the clock is read as 100 ns ticks since 1601,
// as the engine's time arithmetic expects, from clock_gettime.
#include "quarvel/QVOS.h"

#include "quarvel/qvlifetime.h"

#include <cstdint>
#include <ctime>

namespace quarvel {

namespace {

constexpr std::int64_t kTicks1601To1970 = 116444736000000000LL;

std::int64_t TicksSince1601() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 10000000LL + ts.tv_nsec / 100 + kTicks1601To1970;
}

std::int64_t MicrosecondsSince1970() { return (TicksSince1601() - kTicks1601To1970) / 10; }

}  // namespace

QVOS::~QVOS() { QVNotifyDestroyed(this); }

QVTime QVOS::GetTime() {
  const std::int64_t us = MicrosecondsSince1970();
  // Seconds stay 64-bit so the clock does not wrap in 2038.
  const std::int64_t seconds = us / 1000000;
  const std::int32_t remainder = static_cast<std::int32_t>(us % 1000000);
  return static_cast<double>(seconds) + remainder / 1000000.0;
}

unsigned int QVOS::GetRandomSeed() {
  return static_cast<unsigned int>(MicrosecondsSince1970() % 1000000);
}

}  // namespace quarvel
