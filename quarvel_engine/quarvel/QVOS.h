#ifndef QUARVEL_QVOS_H
#define QUARVEL_QVOS_H

#include "quarvel/QVTypes.h"

namespace quarvel {

// The engine's platform layer: the wall clock. Class-wide operations only.
class QVOS {
 public:
  QVOS() = default;
  ~QVOS();

  // Wall-clock seconds since 1970-01-01 UTC, microsecond resolution.
  static QVTime GetTime();
  // The microseconds part (0..999999) of the same clock.
  static unsigned int GetRandomSeed();
};

}  // namespace quarvel

#endif
