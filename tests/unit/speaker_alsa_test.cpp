// The ALSA speaker's feeding thread, on ALSA's "null" device.
#include <gtest/gtest.h>

#include <string>

#include "platform/posix/speaker_backends.h"
#include "support/fakes.h"

namespace mivo {
namespace {

// The sound card's feeding thread stops cleanly whether a tone sounds, the
// stream has gone idle, or the program ends first. ALSA's "null" device needs
// no sound card.
TEST(AlsaSpeaker, FeedingThreadStopsInEveryState) {
  testing::ThrowingProgramEnd end;
  std::string error;
  if (!OpenAlsaSpeaker(end, &error, "null")) GTEST_SKIP() << error;
  {
    auto sounding = OpenAlsaSpeaker(end, &error, "null");
    ASSERT_NE(sounding, nullptr) << error;
    sounding->ToneOn(440);
    sounding->ToneOn(880);
  }
  {
    auto silent = OpenAlsaSpeaker(end, &error, "null");
    ASSERT_NE(silent, nullptr) << error;
    silent->ToneOn(440);
    silent->ToneOff();  // runs into idle and waits for the next tone
  }
  auto ended = OpenAlsaSpeaker(end, &error, "null");
  ASSERT_NE(ended, nullptr) << error;
  ended->ToneOn(440);
  EXPECT_EQ(testing::EndOf(end, [&] { end.End(0); }), (testing::ProgramEnded{0, {}}));
  ended->ToneOn(220);  // after the end: nothing to feed, nothing breaks
  ended.reset();
}

}  // namespace
}  // namespace mivo
