// The WAV speaker, checked from the samples in the file it writes; and the
// choice of speaker backend by name, on either platform.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "console/console.h"
#include "music/music.h"
#include "platform/host.h"
#include "support/fakes.h"
#include "support/temp_dir.h"

namespace mivo {
namespace {

// The speaker of a well-formed --speaker= value.
SpeakerOption Named(const std::string& value) { return ParseSpeakerOption(value).value(); }

namespace fs = std::filesystem;

constexpr double kRate = 44100;
constexpr double kSampleMs = 1000 / kRate;

struct Wav {
  std::uint16_t format = 0, channels = 0, bits = 0;
  std::uint32_t rate = 0, riff_size = 0, data_size = 0;
  std::vector<std::int16_t> samples;
};

std::uint32_t Le(const std::vector<std::uint8_t>& b, std::size_t at, int bytes) {
  std::uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | b[at + i];
  return v;
}

Wav ReadWav(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<std::uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  Wav w;
  if (b.size() < 44 || std::string(b.begin(), b.begin() + 4) != "RIFF" ||
      std::string(b.begin() + 8, b.begin() + 16) != "WAVEfmt " ||
      std::string(b.begin() + 36, b.begin() + 40) != "data") {
    ADD_FAILURE() << "not a plain PCM WAV file: " << path;
    return w;
  }
  w.riff_size = Le(b, 4, 4);
  w.format = static_cast<std::uint16_t>(Le(b, 20, 2));
  w.channels = static_cast<std::uint16_t>(Le(b, 22, 2));
  w.rate = Le(b, 24, 4);
  w.bits = static_cast<std::uint16_t>(Le(b, 34, 2));
  w.data_size = Le(b, 40, 4);
  EXPECT_EQ(w.data_size, b.size() - 44) << "data size not patched";
  EXPECT_EQ(w.riff_size, b.size() - 8) << "RIFF size not patched";
  for (std::size_t i = 44; i + 1 < b.size(); i += 2)
    w.samples.push_back(static_cast<std::int16_t>(Le(b, i, 2)));
  return w;
}

// A run of tone (non-zero samples) or silence (zero samples).
struct Segment {
  bool tone;
  std::size_t start, length;  // in samples
};

std::vector<Segment> Segments(const std::vector<std::int16_t>& s) {
  std::vector<Segment> out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const bool tone = s[i] != 0;
    if (out.empty() || out.back().tone != tone) out.push_back({tone, i, 0});
    ++out.back().length;
  }
  return out;
}

// Periods per second, between the first and the last rising edge of the
// square wave inside the segment.
double Frequency(const std::vector<std::int16_t>& s, const Segment& seg) {
  std::size_t first = 0, last = 0, edges = 0;
  for (std::size_t i = seg.start + 1; i < seg.start + seg.length; ++i) {
    if (s[i - 1] < 0 && s[i] > 0) {
      if (edges++ == 0) first = i;
      last = i;
    }
  }
  return edges < 2 ? 0 : (edges - 1) * kRate / static_cast<double>(last - first);
}

class WavSpeakerTest : public ::testing::Test {
 protected:
  std::unique_ptr<Speaker> Open() {
    std::string error;
    auto speaker = MakeSpeaker(Named("wav:" + path_.string()), end_, &error);
    EXPECT_NE(speaker, nullptr) << error;
    return speaker;
  }

  testing::TempDir dir_;
  const fs::path path_ = dir_.Root() / "music.wav";
  testing::ThrowingProgramEnd end_;  // outlives every speaker of the test
};

TEST_F(WavSpeakerTest, MusicStringIsWrittenAsItsExactTimeline) {
  {
    auto speaker = Open();
    ASSERT_NE(speaker, nullptr);
    testing::NullDisplay display;
    testing::FakeKeyboard keyboard;
    testing::FakeClock clock;
    Console console(Services{&display, &keyboard, speaker.get(), &clock, &end_});
    MusicPlayer player(console);
    player.PlayMusic("T120L8CEP8MSGMNO4C4");
  }
  const Wav wav = ReadWav(path_);
  EXPECT_EQ(wav.format, 1);
  EXPECT_EQ(wav.channels, 1);
  EXPECT_EQ(wav.bits, 16);
  ASSERT_EQ(wav.rate, 44100u);

  struct Expected {
    unsigned hz;  // 0: silence
    double ms;
  };
  const Expected expected[] = {{262, 219}, {0, 31},  {330, 219}, {0, 31 + 240},
                               {392, 188}, {0, 62},  {523, 438}, {0, 62}};
  const std::vector<Segment> segs = Segments(wav.samples);
  ASSERT_EQ(segs.size(), std::size(expected));
  double total_ms = 0;
  for (std::size_t i = 0; i < segs.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(segs[i].tone, expected[i].hz != 0);
    EXPECT_NEAR(segs[i].length * kSampleMs, expected[i].ms, kSampleMs);
    if (expected[i].hz != 0) {
      EXPECT_NEAR(Frequency(wav.samples, segs[i]), expected[i].hz, 0.25);
    }
    total_ms += expected[i].ms;
  }
  EXPECT_EQ(wav.samples.size(), static_cast<std::size_t>(total_ms * kRate / 1000));
}

TEST_F(WavSpeakerTest, OnlyElapseAdvancesTheTimeline) {
  {
    auto speaker = Open();
    ASSERT_NE(speaker, nullptr);
    speaker->ToneOn(440);
    speaker->ToneOff();           // no time passed: nothing written
    speaker->ToneOn(440);
    speaker->Elapse(1000);        // longer than one write buffer
    speaker->ToneOn(880);         // legato: the pitch changes, no gap
    speaker->Elapse(500);
    speaker->ToneOff();
    speaker->Elapse(0);
  }
  const Wav wav = ReadWav(path_);
  ASSERT_EQ(wav.samples.size(), 66150u);
  const std::vector<Segment> segs = Segments(wav.samples);
  ASSERT_EQ(segs.size(), 1u);
  EXPECT_NEAR(Frequency(wav.samples, {true, 0, 44100}), 440, 0.25);
  EXPECT_NEAR(Frequency(wav.samples, {true, 44100, 22050}), 880, 0.25);
}

TEST_F(WavSpeakerTest, ProgramEndFinishesTheFileWhileTheSpeakerLives) {
  auto speaker = Open();
  ASSERT_NE(speaker, nullptr);
  speaker->ToneOn(1000);
  speaker->Elapse(100);
  EXPECT_EQ(testing::EndOf(end_, [&] { end_.End(0); }), (testing::ProgramEnded{0, {}}));
  const Wav wav = ReadWav(path_);
  EXPECT_EQ(wav.samples.size(), 4410u);
  // Later calls and the speaker's own end leave the finished file alone.
  speaker->Elapse(100);
  speaker.reset();
  EXPECT_EQ(ReadWav(path_).samples.size(), 4410u);
}

// --- Choosing a backend ---

TEST(MakeSpeaker, NoneAndAutoAlwaysOpen) {
  for (const char* option : {"none", "auto"}) {
    testing::ThrowingProgramEnd end;
    std::string error;
    auto speaker = MakeSpeaker(Named(option), end, &error);
    SCOPED_TRACE(option);
    ASSERT_NE(speaker, nullptr);
    EXPECT_EQ(error, "");
    speaker->ToneOn(440);
    speaker->Elapse(0);
    speaker->ToneOff();
  }
}

TEST(MakeSpeaker, AFileThatCannotBeMadeIsNamed) {
  struct Case {
    std::string option;
    std::string named;  // the message must name this
  };
  const Case cases[] = {
      {"wav:/nonexistent-mivo-dir/out.wav", "/nonexistent-mivo-dir/out.wav"},
  };
  for (const Case& c : cases) {
    testing::ThrowingProgramEnd end;
    std::string error;
    SCOPED_TRACE(c.option);
    EXPECT_EQ(MakeSpeaker(Named(c.option), end, &error), nullptr);
    EXPECT_NE(error.find(c.named), std::string::npos) << error;
  }
}

// Whether a PC speaker or a sound card is present depends on the machine;
// either the device opens or the caller is told why.
TEST(MakeSpeaker, DevicesOpenOrSayWhy) {
  for (const char* option : {"beep", "alsa", "wave"}) {
    testing::ThrowingProgramEnd end;
    std::string error;
    auto speaker = MakeSpeaker(Named(option), end, &error);
    SCOPED_TRACE(option);
    EXPECT_EQ(speaker == nullptr, !error.empty()) << error;
    if (speaker) speaker->ToneOff();
  }
}

// Each word names one platform's device: the other platform's sound card is
// refused with a line that names this platform's, never opened in its place.
TEST(MakeSpeaker, TheOtherPlatformsSoundCardNamesThisOnes) {
  int named_instead = 0;
  for (const auto& [word, other] : {std::pair{"alsa", "--speaker=wave"},
                                     std::pair{"wave", "--speaker=alsa"}}) {
    testing::ThrowingProgramEnd end;
    std::string error;
    if (!MakeSpeaker(Named(word), end, &error) && error.find(other) != std::string::npos)
      ++named_instead;
  }
  EXPECT_EQ(named_instead, 1);
}

}  // namespace
}  // namespace mivo
