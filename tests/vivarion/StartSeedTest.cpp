// The start-up seed: QUARVEL_SEED replays a run, anything else falls back to
// the clock's seed.

#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "StartSeed.h"
#include "VivarionTestSupport.h"
#include "quarvel/qvrandom.h"

namespace {

// Tests the seed parser on its own, then whole start-ups. A start-up runs Init with the
// environment variable set or cleared and captures both output streams; the numbers drawn next are
// compared with those drawn after reseeding with the expected or printed seed. The generator is
// shared state, so the first draws must be taken before DrawsAfterSeed resets it. A repeated Init
// prints nothing, so each start-up needs a process of its own.
std::vector<int> Draws(int n) {
  std::vector<int> draws;
  for (int i = 0; i < n; ++i) draws.push_back(quarvel::QVRand());
  return draws;
}

std::vector<int> DrawsAfterSeed(unsigned int n_seed, int n) {
  quarvel::QVSRand(n_seed);
  return Draws(n);
}

// Start-up with QUARVEL_SEED as given (null: unset); answers what Init
// printed on standard output and on standard error.
struct StartUp {
  std::string out, err;
};

StartUp InitWithSeedVariable(const char* str_value) {
  // Init reads the variable, so it must be settled first. The null case removes it, or a value
  // inherited from the shell would decide the seed.
  if (str_value)
    setenv("QUARVEL_SEED", str_value, 1);
  else
    unsetenv("QUARVEL_SEED");
  vivtest::OutputCapture capture;
  testing::internal::CaptureStderr();
  vivtest::InitNullWorld();
  StartUp result;
  result.err = testing::internal::GetCapturedStderr();
  result.out = capture.Text();
  return result;
}

// "seed: N" with N a clock seed (its microseconds, below a million).
bool IsClockSeedLine(const std::string& str_out) {
  std::smatch m;
  // regex_match has to consume the whole output, so one extra line fails the check. Microseconds
  // end at 999999, hence six digits at most.
  static const std::regex line("seed: (\\d{1,6})\n");
  return std::regex_match(str_out, m, line);
}

}  // namespace

TEST(SeedParse, AcceptsPlainDecimalsInTheIntRangeOnly) {
  struct Case {
    const char* text;
    bool ok;
    unsigned int seed;
  };
  // 18446744073709551617 is 2^64 + 1: even a 64-bit sum would wrap, to 1, and pass for a valid
  // seed.
  const Case cases[] = {
      {"0", true, 0},
      {"42", true, 42},
      {"007", true, 7},
      {"000000000000000000000123", true, 123},  // leading zeros never overflow
      {"999999", true, 999999},
      {"2147483647", true, 2147483647u},
      {"2147483648", false, 0},  // would print back as a negative "seed: %d"
      {"4294967295", false, 0},
      {"4294967296", false, 0},  // wraps to 0 in 32 bits
      {"18446744073709551617", false, 0},
      {"", false, 0},
      {"-1", false, 0},
      {"+1", false, 0},
      {" 1", false, 0},
      {"1 ", false, 0},
      {"1\n", false, 0},
      {"12abc", false, 0},
      {"0x10", false, 0},
      {"1e3", false, 0},
      {"1.0", false, 0},
      {"1,000", false, 0},
  };
  for (const Case& c : cases) {
    // No accepted row yields 77, so finding it afterwards proves that a refused text left the
    // output argument untouched.
    unsigned int n_seed = 77;
    EXPECT_EQ(ParseSeed(c.text, n_seed), c.ok) << "\"" << c.text << "\"";
    EXPECT_EQ(n_seed, c.ok ? c.seed : 77u) << "\"" << c.text << "\"";
  }
  unsigned int n_seed = 77;
  EXPECT_FALSE(ParseSeed(nullptr, n_seed));
}

TEST(SeedAtInit, AGivenSeedIsPrintedAndSeedsTheGenerator) {
  // The largest seed accepted. Equal draws also show that Init takes no number from the generator
  // after seeding it.
  const StartUp run = InitWithSeedVariable("2147483647");
  EXPECT_EQ(run.out, "seed: 2147483647\n");
  EXPECT_EQ(run.err, "");
  const std::vector<int> after_init = Draws(8);
  EXPECT_EQ(after_init, DrawsAfterSeed(2147483647u, 8));
}

TEST(SeedAtInit, ZeroIsASeedLikeAnyOther) {
  // Guards against 0 being read as "no seed given".
  const StartUp run = InitWithSeedVariable("0");
  EXPECT_EQ(run.out, "seed: 0\n");
  const std::vector<int> after_init = Draws(8);
  EXPECT_EQ(after_init, DrawsAfterSeed(0, 8));
}

TEST(SeedAtInit, UnsetTakesTheClocksSeedQuietly) {
  const StartUp run = InitWithSeedVariable(nullptr);
  EXPECT_TRUE(IsClockSeedLine(run.out)) << run.out;
  EXPECT_EQ(run.err, "");
  // The prefix "seed: " is six characters long, and stoul stops at the newline after the digits.
  const unsigned int n_seed = static_cast<unsigned int>(std::stoul(run.out.substr(6)));
  const std::vector<int> after_init = Draws(8);
  EXPECT_EQ(after_init, DrawsAfterSeed(n_seed, 8)) << "the printed seed replays the run";
}

TEST(SeedAtInit, AMalformedValueIsRefusedOnOneLineAndTheClockDecides) {
  // The trailing newline comes back as "?" in the message, which keeps the refusal on one line.
  const StartUp run = InitWithSeedVariable("12 monkeys\n");
  EXPECT_TRUE(IsClockSeedLine(run.out)) << run.out;
  EXPECT_EQ(run.err,
            "QUARVEL_SEED=\"12 monkeys?\" is not a seed (a whole number from 0 to 2147483647); "
            "using the clock's seed.\n");
  const unsigned int n_seed = static_cast<unsigned int>(std::stoul(run.out.substr(6)));
  const std::vector<int> after_init = Draws(8);
  EXPECT_EQ(after_init, DrawsAfterSeed(n_seed, 8));
}

TEST(SeedAtInit, AnEmptyValueIsMalformedToo) {
  const StartUp run = InitWithSeedVariable("");
  EXPECT_TRUE(IsClockSeedLine(run.out)) << run.out;
  EXPECT_NE(run.err.find("QUARVEL_SEED=\"\" is not a seed"), std::string::npos) << run.err;
}
