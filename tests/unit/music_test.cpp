// The music player on fakes: every tone, silence and wait it produces.
#include "music/music.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <limits>
#include <numeric>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "support/fakes.h"

namespace mivo {
namespace {

using testing::FakeConsole;
using Event = testing::RecordingSpeaker::Event;
using Timeline = std::vector<Event>;

// The equal-tempered tone, worked out independently of the player: octave o
// of the music strings runs from C to B in scientific octave o + 1, A4 = 440.
unsigned Tempered(int octave, int semitone_in_octave) {
  const int from_a4 = (octave + 1 - 4) * 12 + semitone_in_octave - 9;
  return static_cast<unsigned>(std::floor(440.0 * std::pow(2.0, from_a4 / 12.0) + 0.5));
}

class MusicPlayerTest : public ::testing::Test {
 protected:
  const Timeline& Play(std::string_view music) {
    player.PlayMusic(CountedString(music));
    return fc.speaker.timeline;
  }
  // The frequency of the first tone the speaker was asked for.
  unsigned FirstTone(std::string_view music) {
    player.PlayMusic(CountedString(music));
    for (const std::string& call : fc.speaker.calls)
      if (call.starts_with("on ")) return static_cast<unsigned>(std::stoul(call.substr(3)));
    return 0;
  }

  FakeConsole fc;
  MusicPlayer player{fc.console};
};

// --- Frequency tables ---

// Facts of the equal-tempered scale, not of the tables' making: concert A is
// 440 Hz and every A an exact octave of it; an octave up doubles a tone
// (within the rounding); E sharp is F and B sharp is C.
TEST(FrequencyTables, FollowTheScale) {
  EXPECT_EQ(NaturalFreq(29), 440u);
  const unsigned kAs[] = {28, 55, 110, 220, 440, 880, 1760, 3520, 7040};  // 27.5 rounds up
  for (int octave = 0; octave < 9; ++octave) EXPECT_EQ(NaturalFreq(1 + 7 * octave), kAs[octave]);
  for (int p = 1; p + 7 <= kFreqLastPosition; ++p) {
    SCOPED_TRACE(p);
    EXPECT_LE(std::abs(NaturalFreq(p + 7) - 2 * NaturalFreq(p)), 1);
    EXPECT_LE(std::abs(SharpFreq(p + 7) - 2 * SharpFreq(p)), 1);
  }
  for (int p = 5; p < kFreqLastPosition; p += 7) {  // E, then F
    EXPECT_EQ(SharpFreq(p), NaturalFreq(p + 1)) << p;
    EXPECT_EQ(SharpFreq(p - 3), NaturalFreq(p - 2)) << p - 3;  // B, then C
  }
}

TEST(FrequencyTables, PositionsOutsideGiveNoTone) {
  for (int p : {std::numeric_limits<int>::min(), -1, 0, kFreqLastPosition + 1, 1000}) {
    EXPECT_EQ(NaturalFreq(p), 0u);
    EXPECT_EQ(SharpFreq(p), 0u);
  }
}

// Every letter with every sign in every octave reaches its own tone: the
// table lookups stay inside the tables at both ends (C flat of octave 0,
// B sharp of octave 7).
TEST_F(MusicPlayerTest, EveryNoteOfEveryOctaveSoundsItsTone) {
  const char kLetters[] = "CDEFGAB";
  constexpr int kSemitone[7] = {0, 2, 4, 5, 7, 9, 11};
  for (int octave = 0; octave <= 7; ++octave) {
    for (int i = 0; i < 7; ++i) {
      const std::string note = "O" + std::to_string(octave) + kLetters[i];
      SCOPED_TRACE(note);
      EXPECT_EQ(FirstTone(note), Tempered(octave, kSemitone[i]));
      fc.speaker.calls.clear();
      EXPECT_EQ(FirstTone(note + "#"), Tempered(octave, kSemitone[i] + 1));
      fc.speaker.calls.clear();
      // Flat is the sharp of the letter below: C flat is C, F flat is F.
      const int below = i == 0 ? -1 : kSemitone[i - 1];
      EXPECT_EQ(FirstTone(note + "-"), Tempered(octave, below + 1));
      fc.speaker.calls.clear();
    }
  }
}

struct ToneCase {
  const char* music;
  unsigned hz;
};

constexpr ToneCase kToneCases[] = {
    {"C", 262},      {"C#", 277},    {"C+", 277},    {"D-", 277},   {"C-", 262},
    {"F-", 349},     {"F", 349},     {"E#", 349},    {"O9C", 262},  {"O0C", 33},
    {"O0C-", 33},    {"o4c", 523},   {"O7A", 7040},  {"O7B", 7902}, {"O7A#", 7459},
    {"O7B-", 7459},  {"O7B#", 8372}, {"O7G#", 6645}, {"O65539C", 262},
};

TEST_F(MusicPlayerTest, NotesSoundTheirTableTone) {
  for (const ToneCase& c : kToneCases) {
    FakeConsole console;
    MusicPlayer fresh(console.console);
    fresh.PlayMusic(c.music);
    SCOPED_TRACE(c.music);
    ASSERT_FALSE(console.speaker.calls.empty());
    EXPECT_EQ(console.speaker.calls.front(), "on " + std::to_string(c.hz));
  }
}

// --- Durations ---

struct DurationCase {
  const char* music;
  Timeline timeline;
};

std::ostream& operator<<(std::ostream& os, const DurationCase& c) { return os << c.music; }

class MusicDurations : public MusicPlayerTest,
                       public ::testing::WithParamInterface<DurationCase> {};

TEST_P(MusicDurations, PlayTheirTimeline) {
  EXPECT_EQ(Play(GetParam().music), GetParam().timeline);
  EXPECT_FALSE(fc.speaker.sounding());
}

INSTANTIATE_TEST_SUITE_P(
    Examples, MusicDurations,
    ::testing::Values(
        // Tempo 120: quarter normal, staccato, legato; eighth; dotted quarter.
        DurationCase{"C", {{262, 438}, {0, 62}}},
        DurationCase{"MSC", {{262, 375}, {0, 125}}},
        DurationCase{"MLC", {{262, 500}}},
        DurationCase{"C8", {{262, 219}, {0, 31}}},
        DurationCase{"C.", {{262, 656}, {0, 94}}},
        DurationCase{"C8.", {{262, 328}, {0, 47}}},  // total 375
        DurationCase{"T200C", {{262, 263}, {0, 37}}},
        DurationCase{"T150C", {{262, 350}, {0, 50}}},
        DurationCase{"T120L4CDE", {{262, 438}, {0, 62}, {294, 438}, {0, 62}, {330, 438}, {0, 62}}},
        // Legato only changes the pitch between notes.
        DurationCase{"MLCD", {{262, 500}, {294, 500}}}));

INSTANTIATE_TEST_SUITE_P(
    Pauses, MusicDurations,
    ::testing::Values(DurationCase{"P4", {{0, 480}}},           // not 500: integer formula
                      DurationCase{"T150P4", {{0, 360}}},       // not 400
                      DurationCase{"L8P", {{0, 240}}},          // no digits: NoteLength
                      DurationCase{"L8P65", {{0, 240}}},        // out of range: NoteLength
                      DurationCase{"L8P0", {{0, 240}}},
                      DurationCase{"P4.", {{0, 720}}},          // 60 x (1500 div 120)
                      DurationCase{"CP8D", {{262, 438}, {0, 62 + 240}, {294, 438}, {0, 62}}}));

INSTANTIATE_TEST_SUITE_P(
    Lengths, MusicDurations,
    ::testing::Values(DurationCase{"L8L0C", {{262, 438}, {0, 62}}},   // L0 gives 4
                      DurationCase{"L8L65C", {{262, 438}, {0, 62}}},
                      DurationCase{"L8C0", {{262, 219}, {0, 31}}},    // C0 takes NoteLength
                      DurationCase{"C16C", {{262, 109}, {0, 16}, {262, 438}, {0, 62}}},
                      DurationCase{"L1C", {{262, 1750}, {0, 250}}},
                      DurationCase{"T20C", {{262, 438}, {0, 62}}},    // out of range: 120
                      DurationCase{"T300C", {{262, 438}, {0, 62}}},
                      DurationCase{"T32L64C", {{262, 102}, {0, 15}}}, // total 117.1875 -> 117
                      // More digits than 16 bits hold stop at 32767; the range
                      // rules then apply (a wrap would give L8 and T200).
                      DurationCase{"L65544C", {{262, 438}, {0, 62}}},
                      DurationCase{"T65736C", {{262, 438}, {0, 62}}},
                      DurationCase{"C65544", {{262, 0}}}));           // 0 ms, not an eighth

INSTANTIATE_TEST_SUITE_P(
    Skipped, MusicDurations,
    ::testing::Values(DurationCase{"< >NS C", {{262, 438}, {0, 62}}},
                      DurationCase{"#+-.5C", {{262, 438}, {0, 62}}},
                      DurationCase{"MXC", {{262, 438}, {0, 62}}},     // unknown M kind
                      DurationCase{"M C", {{262, 438}, {0, 62}}},
                      DurationCase{"CM", {{262, 438}, {0, 62}}},      // M at the very end
                      DurationCase{"M", {}},
                      DurationCase{"C#-", {{277, 438}, {0, 62}}},     // one sign only
                      DurationCase{"mscd", {{262, 375}, {0, 125}, {294, 375}, {0, 125}}}));

TEST_F(MusicPlayerTest, EveryWaitGoesToPauseMs) {
  Play("T120L4CDE");
  EXPECT_EQ(fc.clock.sleeps, (std::vector<std::uint32_t>{438, 62, 438, 62, 438, 62}));
  EXPECT_EQ(fc.speaker.calls, (std::vector<std::string>{"on 262", "off", "on 294", "off",
                                                        "on 330", "off", "off"}));
}

TEST_F(MusicPlayerTest, WaitsAbove16BitsAreWaitedWhole) {
  // Factor 11389 after six dots: total 85417.5 -> 85418, on 74740.75 -> 74741.
  Play("T32L1C......");
  EXPECT_EQ(fc.clock.sleeps, (std::vector<std::uint32_t>{74741, 10677}));
  fc.clock.sleeps.clear();
  Play("P1......");  // 240 x (11389 div 32)
  EXPECT_EQ(fc.clock.sleeps, (std::vector<std::uint32_t>{85200}));
}

TEST_F(MusicPlayerTest, EndlessDotsSaturateAndAreStillWaitedInFull) {
  // The factor stops at 2^31 - 1; total 16106127352.5 -> ...353, beyond what
  // one PauseMs takes, so the wait is split.
  Play("T32L1C" + std::string(80, '.'));
  const std::uint64_t total =
      std::accumulate(fc.clock.sleeps.begin(), fc.clock.sleeps.end(), std::uint64_t{0});
  EXPECT_EQ(total, 16106127353u);
  ASSERT_GE(fc.clock.sleeps.size(), 2u);
  EXPECT_EQ(fc.clock.sleeps.back(), 16106127353u - 14092861434u);  // off
}

// --- Settings across strings ---

TEST_F(MusicPlayerTest, SettingsPersistFromStringToString) {
  EXPECT_EQ(Play("MSO4T200L8"), Timeline{});
  // Octave 4, eighth at 200: total 150, staccato on 112.5 -> 113.
  EXPECT_EQ(Play("C"), (Timeline{{523, 113}, {0, 37}}));
}

TEST_F(MusicPlayerTest, SettingsStartAtTheirDefaults) {
  // Octave 3, quarter at 120: total 500, normal on 437.5 -> 438.
  EXPECT_EQ(Play("C"), (Timeline{{262, 438}, {0, 62}}));
}

// The settings a string leaves, as a C in the next string plays them.
TEST_F(MusicPlayerTest, RangeRulesOfTheCommands) {
  struct {
    const char* settings;
    Timeline c;
  } const cases[] = {
      // The largest values: octave 7, total 14.7 -> 15 ms, on 13.125 -> 13.
      {"L64O7T255", {{4186, 13}, {0, 2}}},
      // One past them: length 4, octave 3, tempo 120, not the values before.
      {"L64O7T255L0O8T31", {{262, 438}, {0, 62}}},
      // No digits is 0: length 4, octave 0, tempo 120.
      {"L8O5T200LOT", {{33, 438}, {0, 62}}},
      // An unknown kind after M leaves the articulation as it was.
      {"MSMX", {{262, 375}, {0, 125}}},
  };
  for (const auto& c : cases) {
    FakeConsole console;
    MusicPlayer fresh(console.console);
    fresh.PlayMusic(CountedString(c.settings));
    console.speaker.timeline.clear();
    fresh.PlayMusic(CountedString("C"));
    EXPECT_EQ(console.speaker.timeline, c.c) << c.settings;
  }
}

TEST_F(MusicPlayerTest, SpeakerIsOffAfterEveryString) {
  for (const char* music : {"MLCDE", "MNC", "MSC", "P4", "T120", ""}) {
    Play(music);
    SCOPED_TRACE(music);
    EXPECT_FALSE(fc.speaker.sounding());
    EXPECT_EQ(fc.speaker.calls.back(), "off");
  }
}

// Garbage, then a known string: whatever came before, the player neither
// crashes nor leaves the speaker on, and a full reset of the settings plays
// as usual.
TEST_F(MusicPlayerTest, AbsorbsGarbage) {
  std::mt19937 random(1234);
  const std::string alphabet = "ABCDEFGLMNOPST0123456789#+-.<> abcdefglmnopst";
  for (int round = 0; round < 2000; ++round) {
    std::string music(random() % 256, ' ');
    for (char& c : music)
      c = (random() % 8 == 0) ? static_cast<char>(random() % 256)
                              : alphabet[random() % alphabet.size()];
    player.PlayMusic(CountedString(music));
    ASSERT_FALSE(fc.speaker.sounding()) << music;
  }
  fc.speaker.timeline.clear();
  EXPECT_EQ(Play("T120L4MNO3C"), (Timeline{{262, 438}, {0, 62}}));
}

// --- Ctrl-Break and the key hook ---

TEST_F(MusicPlayerTest, TurnsBreakCheckOffForGood) {
  ASSERT_TRUE(fc.console.BreakCheck());
  Play("C");
  EXPECT_FALSE(fc.console.BreakCheck());
  EXPECT_FALSE(fc.keyboard.break_check);
  // A pending Ctrl-Break no longer ends the program while keys are checked.
  fc.keyboard.break_pending = true;
  fc.keyboard.Type("x");
  Play("CD");
  EXPECT_FALSE(fc.console.BreakCheck());
}

TEST_F(MusicPlayerTest, DefaultHookNeverStopsAndLeavesTheKey) {
  fc.keyboard.Type("k");
  Play("CDE");
  EXPECT_EQ(fc.clock.sleeps.size(), 6u);
  ASSERT_EQ(fc.keyboard.keys.size(), 1u);
  EXPECT_EQ(fc.keyboard.keys.front(), 'k');
}

TEST_F(MusicPlayerTest, HookThatStopsEndsTheStringAfterTheCurrentNote) {
  int calls = 0;
  player.SetMusicKeyHook([&](bool& stop) {
    ++calls;
    stop = true;
  });
  fc.keyboard.Type("k");
  EXPECT_EQ(Play("MLCDE"), (Timeline{{262, 500}}));
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(fc.speaker.sounding());
  // The next string starts with the flag clear again.
  EXPECT_EQ(Play("D"), (Timeline{{262, 500}, {294, 500}}));
}

TEST_F(MusicPlayerTest, HookRunsOnlyAfterNotesAndOnlyWhileAKeyWaits) {
  int calls = 0;
  player.SetMusicKeyHook([&](bool&) { ++calls; });
  Play("CD");
  EXPECT_EQ(calls, 0);
  fc.keyboard.Type("k");
  Play("CP4T120L4O3MND");
  EXPECT_EQ(calls, 2);
}

}  // namespace
}  // namespace mivo
