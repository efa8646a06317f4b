/*
 * Turns an environment variable into a start seed, with the library's own random seed as the
 * fallback.
 */
#include "StartSeed.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "quarvel/QVOS.h"

namespace {

const char* const kSeedVariable = "QUARVEL_SEED";
const unsigned int kLargestSeed = 2147483647u;

// The value as it may be shown on one line.
std::string Printable(const char* str_text) {
  std::string str_shown;
  for (const char* p = str_text; *p; ++p)
    str_shown += (*p >= 0x20 && *p < 0x7F) ? *p : '?';
  return str_shown;
}

}  // namespace

bool ParseSeed(const char* str_text, unsigned int& n_seed) {
  if (!str_text || !*str_text) return false;
  unsigned long long n_value = 0;
  for (const char* p = str_text; *p; ++p) {
    if (*p < '0' || *p > '9') return false;
    n_value = n_value * 10 + static_cast<unsigned>(*p - '0');
    // Testing after each digit keeps n_value far below overflow however long the text is:
    // 2147483648 is refused at its tenth digit.
    if (n_value > kLargestSeed) return false;
  }
  n_seed = static_cast<unsigned int>(n_value);
  return true;
}

unsigned int ChooseStartSeed() {
  const char* str_value = std::getenv(kSeedVariable);
  unsigned int n_seed = 0;
  if (str_value && ParseSeed(str_value, n_seed)) return n_seed;
  // A variable that is set but empty is reported too, since ParseSeed refuses empty text.
  if (str_value)
    std::fprintf(stderr,
                 "%s=\"%s\" is not a seed (a whole number from 0 to %u); "
                 "using the clock's seed.\n",
                 kSeedVariable, Printable(str_value).c_str(), kLargestSeed);
  return quarvel::QVOS::GetRandomSeed();
}
