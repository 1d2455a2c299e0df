// --terminal=plain: an ordinary terminal (libvterm, 80 x 24) shows what the
// emulator shows, cell by cell and with the cursor in the same place, for
// each of the console's rules in byte scripts and on generated art, whole,
// byte by byte and cut anywhere, in UTF-8 and in code page 437.
#include "doorlink/plain_terminal.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "doorlink/charset.h"
#include "doorlink/output_channel.h"
#include "support/art_generator.h"
#include "support/emulator_rig.h"
#include "support/fake_link.h"

#if defined(MIVO_HAVE_VTERM)
#include "support/vterm_terminal.h"
#endif

namespace mivo {
namespace {

using namespace std::string_literals;
using testing::ChannelRig;
using testing::EmulatorRig;
using Start = EmulatorRig::Start;

ChannelRig PlainRig(Charset charset = Charset::kUtf8, Start start = Start::kBlank) {
  return ChannelRig(charset, start, AvatarMode::kByTerminal, TerminalKind::kPlain);
}

// The bytes each rule sends, where they are the rule itself.
TEST(PlainTerminalTest, SendsWhatTheConsoleDid) {
  const std::string row(80, 'x');
  const struct {
    const char* name;
    std::string in, out;
  } cases[] = {
      {"a full row, then a line end", row + "\r\nA", row + "\r\n\r\nA"},
      {"a full row, then a glyph", row + "A", row + "A"},
      {"a full last row", "\x1b[24;1H" + row, "\x1b[24;1H" + row + "\r\n"},
      {"tab stops", "\tA\tB", "\x1b[8GA\x1b[16GB"},
      {"a tab from column 72", std::string(71, 'y') + "\tZ", std::string(71, 'y') + "\r\nZ"},
      {"form feed",
       "\x1b[44mab\x0c"
       "c",
       "\x1b[0;36;44mab\x1b[0;36;40m\x1b[2J\x1b[1;1Hc"},
      {"clear homes", "\x1b[5;5Hab\x1b[2Jc", "\x1b[5;5Hab\x1b[0;36;40m\x1b[2J\x1b[1;1Hc"},
      {"a glyph ESC",
       "\x1b"
       "A",
       "\u2190A"},
      {"a glyph ESC before a sequence", "\x1b\x1b[1mA", "\u2190\x1b[0;1;36;40mA"},
      {"a glyph ESC and a CR after column 80", std::string(79, 'x') + "\x1b\r",
       std::string(79, 'x') + "\u2190\r\n\r"},
      {"colours as the console reads them", "\x1b[4mA\x1b[7mB\x1b[287mC",
       "\x1b[0;34;40mA\x1b[0;30;44mB\x1b[0;31;44mC"},
      {"a move the console refuses", "ab\x1b[30Ac\x1b[99Cd", "ab\x1b[1;3Hc\x1b[4Gd"},
      {"save and restore", "ab\x1b[s\x1b[3;3Hc\x1b[ud", "ab\x1b[3;3Hc\x1b[1;3Hd"},
      {"a sequence the console does not know", "\x1b[?25lA\x1b[1;24rB", "25lAB"},
      {"no music",
       "a\x1b[MT120C\x0e"
       "b",
       "ab"},
  };
  for (const auto& c : cases) {
    ChannelRig r = PlainRig();
    r.Send(c.in);
    EXPECT_EQ(r.Sent(), c.out) << c.name;
  }
}

// The music plays on the sysop's side, after the caller has everything
// before it, and the caller is sent none of it.
TEST(PlainTerminalTest, MusicPlaysAndIsNotSent) {
  ChannelRig rig(Charset::kUtf8, Start::kBlank, AvatarMode::kByTerminal, TerminalKind::kPlain);
  const testing::RecordingMusic& sink = rig.rig.music;
  const std::string run = "\xc9\x1b[MT120cde\rfg\x0e\xcd";
  rig.output.SendBoth(reinterpret_cast<const std::uint8_t*>(run.data()), run.size());
  EXPECT_EQ(sink.played, (std::vector<std::string>{"T120CDE", "FG"}));
  EXPECT_EQ(sink.caller_had, (std::vector<std::string>{"\u2554", "\u2554"}));
  EXPECT_EQ(rig.opener.link.sent, "\u2554\u2550");
}

#if defined(MIVO_HAVE_VTERM)

using testing::ExpectSameScreen;
using testing::TerminalStart;
using testing::VtermTerminal;

// stream to a plain caller in charset, in the pieces that cuts gives (their
// lengths, round and round; none: whole), drawn by libvterm beside the
// mirror; the cursor too.
void ExpectTerminalShowsTheMirror(const std::string& stream, Charset charset, Start start,
                                  const std::vector<std::size_t>& cuts, const std::string& name) {
  ChannelRig r = PlainRig(charset, start);
  std::size_t k = 0;
  for (std::size_t at = 0; at < stream.size();) {
    const std::size_t n =
        cuts.empty() ? stream.size() : std::min(cuts[k++ % cuts.size()], stream.size() - at);
    r.Send(stream.substr(at, n));
    at += n;
  }
  VtermTerminal term;
  term.Feed(TerminalStart(start));
  const bool cp437 = charset == Charset::kCp437;
  if (cp437)
    term.FeedCp437(r.Sent());
  else
    term.Feed(r.Sent());
  ExpectSameScreen(r.rig, term, name, cp437);
  EXPECT_EQ(term.Cursor(), r.rig.Cursor()) << name << ": the cursor";
}

// Every way to cut a run: whole, byte by byte, and random pieces.
std::vector<std::vector<std::size_t>> Cuts(std::mt19937& random) {
  std::vector<std::size_t> pieces;
  for (int i = 0; i < 16; ++i) pieces.push_back(1 + random() % 9);
  return {{}, {1}, pieces};
}

TEST(PlainTerminalTest, EachRuleOnATerminalShowsTheMirror) {
  const std::string row(80, '\xdb');
  const std::string line =
      "\x1b[0;1;33;44m" + std::string(40, '\xb1') + "\x1b[0;31;42m" + std::string(40, '\xdc');
  const struct {
    const char* name;
    std::string script;
    Start start = Start::kBlank;
  } scripts[] = {
      // The wrap at column 80.
      {"FullRowsWithLineEnds", line + "\r\n" + line + "\r\n" + line + "\r\nend"},
      {"FullRowsWithoutLineEnds", line + line + line + "end"},
      {"ArtTallerThanTheScreen",
       [&] {
         std::string s;
         for (int i = 0; i < 30; ++i) s += line + "\r\n";
         return s;
       }()},
      {"FullRowsTallerWithoutLineEnds",
       [&] {
         std::string s;
         for (int i = 0; i < 30; ++i) s += line;
         return s;
       }()},
      {"TheLastCellScrolls", "\x1b[24;1H" + row, Start::kPattern},
      {"TheLastCellThenHome", "\x1b[24;1H" + row + "\x1b[HA", Start::kPattern},
      {"ColumnEightyThenLineFeed", row + "\nA"},
      {"ColumnEightyThenBackspace", row + "\bA"},
      {"ColumnEightyThenUp", "\x1b[5;1H" + row + "\x1b[AA"},
      {"ColumnEightyThenForward", "\x1b[5;1H" + row + "\x1b[3CA"},
      {"ColumnEightyThenColourThenText", row + "\x1b[1;35mAB"},
      {"ColumnEightyThenErase", "\x1b[5;1H" + row + "\x1b[K", Start::kPattern},
      {"ColumnEightyThenTab", row + "\tA"},
      {"ColumnEightyThenSave", "\x1b[5;1H" + row + "\x1b[s\x1b[1;1HX\x1b[uY"},
      {"AControlGlyphInColumnEighty", std::string(79, '-') + "\x01\r\nA"},
      {"ARepeatToColumnEighty", "\x19\xcd\x50\r\nA"},
      {"ARepeatAcrossTheLastRow",
       "\x1b[24;70H\x19\xb0\x14"
       "A",
       Start::kPattern},
      {"APatternAcrossColumnEighty",
       "\x1b[1;78H\x16\x19\x01"
       "a\r\x03"
       "B"},
      {"AnAvatarMoveAfterColumnEighty", row + "\x16\x05X"},
      // Tab stops.
      {"TabStops", "\tA\tB\tC\r\n1234567\tx\r\n12345678\ty"},
      {"TabsPastColumnSeventyTwo", std::string(75, '.') + "\tZ\r\n" + std::string(72, '.') + "\tW"},
      {"ATabOnTheLastRowScrolls", "\x1b[24;73H\tA", Start::kPattern},
      // FF and the clear.
      {"FormFeedClearsAndHomes",
       "\x1b[1;44mabc\x0c"
       "def",
       Start::kPattern},
      {"EscapeFormFeed",
       "abc\x1b\x0c"
       "d",
       Start::kPattern},
      {"ClearHomes", "\x1b[10;10Habc\x1b[2Jdef", Start::kPattern},
      {"ClearInColour", "\x1b[10;10H\x1b[0;45mabc\x1b[2Jdef", Start::kPattern},
      {"OtherErases", "\x1b[5;5H\x1b[1J\x1b[8;8H\x1b[1K\x1b[10;10H\x1b[J\x1b[3J\x1b[2;2H\x1b[2K",
       Start::kPattern},
      // An ESC shown as a glyph.
      {"AGlyphEscape", "a\x1bXb\x1b\x1b[32mc\x1b d"},
      {"AGlyphEscapeBeforeARepeat",
       "a\x1b\x19*\x04"
       "b"},
      {"AGlyphEscapeBeforeAvatar",
       "a\x1b\x16\x05"
       "b"},
      {"AnUnfinishedSequenceShown", "a\x1b[1;\x1b[mb"},
      {"AGlyphEscapeInColumnEighty", std::string(79, 'x') + "\x1b\r\nA"},
      {"AGlyphEscapeThenCarriageReturnInColumnEighty", std::string(78, 'x') + "\x1b\r"},
      // What the console does its own way.
      {"ColoursReadAsThePcDoes",
       "\x1b[4mA\x1b[7mB\x1b[8mC\x1b[0;22mD\x1b[93mE\x1b[38;5;200mF\x1b[287mG"},
      {"MovesTheConsoleRefuses", "\x1b[5;5H\x1b[30AA\x1b[99CB\x1b[40BC\x1b[90DD\x1b[30;90HE\x1b[uF",
       Start::kPattern},
      {"SequencesTheConsoleDoesNotKnow", "\x1b[?25lA\x1b[1;24rB\x1b[5SC\x1b[2XD"},
      {"LinesAndCharacters", "\x1b[3;1H\x1b[2L\x1b[6;1H\x1b[2M\x1b[9;5H\x1b[3P\x1b[12;5H\x1b[4@X",
       Start::kPattern},
      {"MusicIsNotSent",
       "ab\x1b[MFT120L8CDE\x0e"
       "cd"},
      {"InsertModeAtColumnEighty", "abc\r\x16\x09" + std::string(80, 'x') + "\ry"},
  };
  std::mt19937 random(32);
  for (const Charset charset : {Charset::kUtf8, Charset::kCp437}) {
    for (const auto& s : scripts) {
      for (const std::vector<std::size_t>& cuts : Cuts(random)) {
        ExpectTerminalShowsTheMirror(s.script, charset, s.start, cuts,
                                     s.name + " cut in "s + std::to_string(cuts.size()) +
                                         (charset == Charset::kCp437 ? " (CP437)" : ""));
        if (HasFatalFailure()) return;
      }
    }
  }
}

// Pages from the generator, each as page 1 of a session (what the viewer
// sends before it, a clear), and one after another on one screen.
TEST(PlainTerminalTest, GeneratedArtOnATerminalShowsTheMirror) {
  std::mt19937 random(80);
  std::string session;
  for (std::uint32_t seed = 1; seed <= 60; ++seed) {
    const std::string page = testing::ArtGenerator(seed).Page();
    session += page;
    for (const Charset charset : {Charset::kUtf8, Charset::kCp437}) {
      for (const std::vector<std::size_t>& cuts : Cuts(random)) {
        ExpectTerminalShowsTheMirror("\x1b[2J" + page, charset, Start::kBlank, cuts,
                                     "page " + std::to_string(seed) + " cut in " +
                                         std::to_string(cuts.size()) +
                                         (charset == Charset::kCp437 ? " (CP437)" : ""));
        if (HasFatalFailure()) return;
      }
    }
  }
  ExpectTerminalShowsTheMirror(session, Charset::kUtf8, Start::kPattern, {4096}, "every page");
}

#endif  // MIVO_HAVE_VTERM

}  // namespace
}  // namespace mivo
