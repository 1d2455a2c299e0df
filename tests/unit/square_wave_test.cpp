// The speaker's square wave: whole periods, a tone after silence on a rising
// edge, a pitch change without a jump in phase.
#include "sound/square_wave.h"

#include <gtest/gtest.h>

#include <string>

namespace mivo {
namespace {

// n samples as + (high), - (low) and 0 (silence).
std::string Samples(SquareWave& wave, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) {
    const std::int16_t v = wave.Next();
    s += v == 8000 ? '+' : v == -8000 ? '-' : v == 0 ? '0' : '?';
  }
  return s;
}

TEST(SquareWaveTest, SilenceUntilATone) {
  SquareWave wave;
  EXPECT_EQ(Samples(wave, 3), "000");
}

TEST(SquareWaveTest, HalfAPeriodHighThenHalfLow) {
  SquareWave wave;
  wave.Tone(11025);  // four samples a period
  EXPECT_EQ(Samples(wave, 8), "++--++--");
  SquareWave other;
  other.Tone(4410);  // ten samples a period
  EXPECT_EQ(Samples(other, 20), "+++++-----+++++-----");
}

TEST(SquareWaveTest, APitchChangeKeepsThePhaseAndSilenceRestartsIt) {
  SquareWave wave;
  wave.Tone(11025);
  EXPECT_EQ(Samples(wave, 3), "++-");  // three quarters of a period
  wave.Tone(4410);
  EXPECT_EQ(Samples(wave, 3), "---");  // still in the low half
  wave.Tone(0);
  EXPECT_EQ(Samples(wave, 2), "00");
  wave.Tone(11025);
  EXPECT_EQ(Samples(wave, 4), "++--");
}

}  // namespace
}  // namespace mivo
