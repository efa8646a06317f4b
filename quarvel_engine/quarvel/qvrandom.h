#ifndef QUARVEL_QVRANDOM_H
#define QUARVEL_QVRANDOM_H

// The engine's one process-wide pseudo-random stream. It is our own so that
// values run 0..32767 and seeded runs draw the same numbers on every platform;
// glibc's rand() is never called.
namespace quarvel {

constexpr int QV_RAND_MAX = 32767;

int QVRand();
void QVSRand(unsigned int seed);

// QVRand() / 32767.0 as a float: 0 gives exactly 0.0, 32767 exactly 1.0.
float RandomProbability();

}  // namespace quarvel

#endif
