/*
 * Steps one shared 32-bit state that wraps on overflow; seed 1 gives 41 first, as 2745024 >> 16.
 */
#include "quarvel/qvrandom.h"

#include <cstdint>

namespace quarvel {

namespace {
std::uint32_t g_state = 1;
}

int QVRand() {
  g_state = g_state * 214013u + 2531011u;
  return static_cast<int>((g_state >> 16) & 0x7FFFu);
}

void QVSRand(unsigned int seed) { g_state = seed; }

float RandomProbability() { return static_cast<float>(QVRand() / 32767.0); }

}  // namespace quarvel
