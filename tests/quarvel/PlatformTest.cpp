/*
 * Exercises the engine's random generator, wall clock and text output. Generator state and output
 * sink are both global. A test therefore seeds before it draws, unless it checks the starting
 * state itself, and the capturing sink is taken out again before its results are compared.
 */
#include <gtest/gtest.h>

#include <ctime>
#include <string>

#include "quarvel/QVOS.h"
#include "quarvel/qvoutput.h"
#include "quarvel/qvrandom.h"

using namespace quarvel;

TEST(Generator, FirstDrawsAfterSeedOneMatchTheReferenceStream) {
  QVSRand(1);
  const int expected[] = {41, 18467, 6334, 26500, 19169};
  for (int value : expected) EXPECT_EQ(value, QVRand());
}

// Holds only while the generator is untouched or freshly set to seed 1.
TEST(Generator, InitialStateIsSeedOne) {
  EXPECT_EQ(41, QVRand());
}

TEST(Generator, ValuesStayInRange) {
  QVSRand(12345);
  for (int i = 0; i < 100000; ++i) {
    const int v = QVRand();
    ASSERT_GE(v, 0);
    ASSERT_LE(v, 32767);
  }
}

TEST(Generator, RandomProbabilityHitsBothEnds) {
  // Find seeds whose first draw is 0 and 32767 by stepping the stream.
  bool saw_zero = false, saw_one = false;
  for (unsigned seed = 0; seed < 200000 && !(saw_zero && saw_one); ++seed) {
    QVSRand(seed);
    const int v = QVRand();
    if (v != 0 && v != 32767) continue;
    // Seeding again replays the draw just seen, so 0 must give 0.0 and 32767 exactly 1.0: both
    // ends are included.
    QVSRand(seed);
    const float p = RandomProbability();
    if (v == 0) { EXPECT_EQ(0.0f, p); saw_zero = true; }
    if (v == 32767) { EXPECT_EQ(1.0f, p); saw_one = true; }
  }
  EXPECT_TRUE(saw_zero && saw_one);
}

TEST(WallClock, AgreesWithSystemTimeAndSeedIsMicroseconds) {
  const double before = static_cast<double>(std::time(nullptr));
  const double now = QVOS::GetTime();
  EXPECT_GE(now, before);
  // time() cuts to whole seconds: at 100.9 before is 100, so now may lead by almost 1 even without
  // delay.
  EXPECT_LT(now, before + 2.0);
  const unsigned seed = QVOS::GetRandomSeed();
  EXPECT_LT(seed, 1000000u);
}

namespace {
std::string g_captured;
int g_flushes = 0;
void CaptureWrite(const char* d, std::size_t n) { g_captured.append(d, n); }
void CaptureFlush() { ++g_flushes; }
}  // namespace

TEST(Output, AllPrintingGoesThroughTheInstalledSink) {
  const QVOutputSink sink{CaptureWrite, CaptureFlush};
  QVSetOutputSink(&sink);
  QVPrintf("seed: %d\n", 42);
  QVPuts("line");
  QVPutchar('x');
  QVPrintf("%s", std::string(2000, 'a').c_str());
  QVFlush();
  QVSetOutputSink(nullptr);
  // QVPuts adds the newline itself; QVPrintf and QVPutchar do not.
  EXPECT_EQ("seed: 42\nline\nx" + std::string(2000, 'a'), g_captured);
  EXPECT_EQ(1, g_flushes);
}
