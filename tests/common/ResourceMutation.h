#ifndef QUARVEL_TESTS_RESOURCEMUTATION_H
#define QUARVEL_TESTS_RESOURCEMUTATION_H

// Seeded changes of a resource file's bytes, shared by the fuzz tests and
// the corpus probe so that a mutant named by its seed is the same in both.

#include <algorithm>
#include <cstdint>
#include <string>

namespace restest {

// The test's own generator (splitmix64): the same cases on every machine.
class Rng {
 public:
  explicit Rng(uint64_t n_seed) : m_nState(n_seed) {}
  uint64_t Next() {
    uint64_t z = (m_nState += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  size_t Below(size_t n) { return n ? static_cast<size_t>(Next() % n) : 0; }
  bool Chance(int n_percent) { return Below(100) < static_cast<size_t>(n_percent); }

 private:
  uint64_t m_nState;
};

// One to four changes of bytes, biased to the header where the fields are.
inline std::string MutateBytes(std::string s, Rng& rng) {
  static const uint32_t kInteresting[] = {0, 1, 0x7F, 0x80, 0xFF, 0xFFFF, 0x10000,
                                          0x7FFFFFFF, 0x80000000, 0xFFFFFFFF};
  const size_t n_changes = 1 + rng.Below(4);
  for (size_t k = 0; k < n_changes && !s.empty(); ++k) {
    const size_t n_at = rng.Chance(60) ? rng.Below(std::min<size_t>(s.size(), 64)) : rng.Below(s.size());
    switch (rng.Below(6)) {
      case 0: s[n_at] = static_cast<char>(rng.Next()); break;
      case 1: s[n_at] = static_cast<char>(s[n_at] ^ (1 << rng.Below(8))); break;
      case 2: {
        const uint32_t v = rng.Chance(50) ? kInteresting[rng.Below(10)] : static_cast<uint32_t>(rng.Next());
        for (size_t i = 0; i < 4 && n_at + i < s.size(); ++i)
          s[n_at + i] = static_cast<char>(rng.Chance(50) ? v >> (8 * i) : v >> (24 - 8 * i));
        break;
      }
      case 3: s.resize(1 + rng.Below(s.size())); break;
      case 4: s.insert(n_at, s.substr(rng.Below(s.size()), 1 + rng.Below(16))); break;
      default: s.erase(n_at, 1 + rng.Below(8)); break;
    }
  }
  return s;
}

}  // namespace restest

#endif
