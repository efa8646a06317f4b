#ifndef VIVARION_STARTSEED_H
#define VIVARION_STARTSEED_H

// The seed CWorld::Init gives the generator. QUARVEL_SEED, when set, replays
// a run: it names the seed that an earlier run printed as "seed: N".

// Reads a seed: decimal digits only (no sign, no whitespace, nothing after
// them), 0 to 2147483647, so that every seed accepted prints back as itself
// through "seed: %d". False, and n_seed untouched, for anything else.
bool ParseSeed(const char* str_text, unsigned int& n_seed);

// QUARVEL_SEED's seed when it holds one; otherwise the clock's. A value that
// is not a seed is refused with one line on standard error.
unsigned int ChooseStartSeed();

#endif
