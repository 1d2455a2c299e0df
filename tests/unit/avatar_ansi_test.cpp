// --avatar=ansi: the caller's copy of AVATAR commands as ANSI, byte for byte
// from a table, and drawn by an independent terminal (libvterm) cell by cell
// as the emulator draws the same scripts.
#include "doorlink/avatar_ansi.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "base/cp437.h"
#include "doorlink/charset.h"
#include "doorlink/output_channel.h"
#include "support/emulator_rig.h"
#include "support/fake_link.h"
#include "support/hot_bytes.h"

#if defined(MIVO_HAVE_VTERM)
#include "support/vterm_terminal.h"
#endif

namespace mivo {
namespace {

using namespace std::string_literals;
using testing::EmulatorRig;
using Start = EmulatorRig::Start;
using testing::ChannelRig;

// In attribute 9Ch the top bit is blink (5), background 1 is blue (44) and foreground 12 is bright
// red (1 and 31), since the PC's red and blue bits are swapped against ANSI's. Area sizes and
// pattern lengths are given as one less: 00 01 fills one row of two cells, and length 01 takes the
// two bytes "ab".
TEST(AvatarToAnsiTest, TranslatesEachCommand) {
  // A literal is split where a hex digit follows an escape, as "\x1fA" would be read as a single
  // escape. One that holds a zero byte needs the s suffix, or the string would end there.
  const struct {
    const char* name;
    std::string in, out;
    Charset charset = Charset::kUtf8;
  } cases[] = {
      {"attribute", "\x16\x01\x1f" "A", "\x1b[0;1;37;44mA"},
      {"attribute with blink", "\x16\x01\x9c", "\x1b[0;1;5;31;44m"},
      {"repeat as glyphs", "\x19\xcd\x03", "\u2550\u2550\u2550"},
      {"repeat to a CP437 caller", "\x19\xcd\x03", "\xcd\xcd\xcd", Charset::kCp437},
      {"repeat of ESC is its glyph", "\x19\x1b\x02", "\u2190\u2190"},
      {"repeat of line feeds", "\x19\n\x02", "\n\n"},
      {"cursor position", "\x16\x08\x05\x0a", "\x1b[5;10H"},
      {"cursor position outside stays", "AB\x16\x08\x1e\x01", "AB\x1b[1;3H"},
      {"cursor right", "\x16\x05", "\x1b[1;2H"},
      {"cursor up at the top", "\x16\x03", "\x1b[1;1H"},
      {"clear to end of line", "AB\x16\x07", "AB\x1b[1;3H\x1b[K"},
      {"blink on", "\x16\x02", "\x1b[0;5;36;40m"},
      {"pattern", "\x16\x19\x01" "ab\x03", "ababab"},
      {"pattern not interpreted", "\x16\x19\x02\x1b[m\x01", "\u2190[m"},
      {"insert mode and its end", "\x16\x09X\x16\x06", "\x1b[4hX\x1b[4l\x1b[1;1H"},
      {"fill area as its cells", "\x1b[2;3H\x16\x0d\x4e*\x00\x01"s,
       "\x1b[2;3H\x1b[2;3H\x1b[0;1;33;41m**\x1b[2;3H\x1b[0;1;33;41m"},
      {"clear area, then an ANSI colour on the emulator's attribute", "\x16\x0c\x1f\x00\x00\x1b[1m"s,
       "\x1b[1;1H\x1b[0;1;37;44m \x1b[1;1H\x1b[0;1;37;44m\x1b[1m\x1b[0;1;36;40m"},
      {"scroll area up as the area redrawn", "ab\r\ncd\x16\x0a\x01\x01\x01\x02\x02",
       "ab\r\ncd\x1b[1;1H\x1b[0;36;40mcd\x1b[2;1H  \x1b[2;3H\x1b[0;36;40m"},
      {"delete character as the row redrawn", "abc\r\x16\x0e", "abc\r\x1b[1;1H\x1b[0;36;40mbc" +
       std::string(78, ' ') + "\x1b[1;1H\x1b[0;36;40m"},
      {"ANSI and text unchanged", "\x1b[1;31mA\xdb\r\n", "\x1b[1;31mA\u2588\r\n"},
      {"unknown command bytes dropped", "\x16ZA\x05X", "\x1b[1;2HX"},
      {"AVATAR to a CP437 caller too", "\x16\x01\x07\x16\x08\x02\x02", "\x1b[0;37;40m\x1b[2;2H",
       Charset::kCp437},
  };
  // In the clear-area case ESC[1m is followed by 0;1;36;40 because the emulator adds bold to its
  // own attribute 3 (cyan), not to the area's 1Fh. The row redrawn after a delete is "bc" and 78
  // blanks, the full 80 columns.
  for (const auto& c : cases) {
    // Whole, and cut after every byte.
    for (std::size_t piece : {std::string::npos, std::size_t{1}}) {
      // A new rig for each piece size, so that no half-read command, cursor or attribute carries
      // over from the last one.
      ChannelRig r(c.charset, Start::kBlank, AvatarMode::kAnsi, TerminalKind::kBbs);
      r.Send(c.in, piece);
      EXPECT_EQ(r.Sent(), c.out) << c.name << " in pieces of " << piece;
    }
  }
}

// With no mode given, a UTF-8 caller gets ANSI and a code page 437 caller gets the page untouched;
// kPass leaves it untouched for UTF-8 as well.
TEST(AvatarToAnsiTest, TheDefaultFollowsTheTerminal) {
  const std::string page = "\x16\x01\x1f" "A\x19-\x02";
  ChannelRig utf8(Charset::kUtf8);
  utf8.Send(page);
  EXPECT_EQ(utf8.Sent(), "\x1b[0;1;37;44mA--");
  ChannelRig cp437(Charset::kCp437);
  cp437.Send(page);
  EXPECT_EQ(cp437.Sent(), page);
  ChannelRig passed(Charset::kUtf8, Start::kBlank, AvatarMode::kPass);
  passed.Send(page);
  EXPECT_EQ(passed.Sent(), page);
  // A BBS terminal reads AVATAR; an ordinary one has it as ANSI whatever the
  // character set.
  ChannelRig bbs(Charset::kUtf8, Start::kBlank, AvatarMode::kByTerminal, TerminalKind::kBbs);
  bbs.Send(page);
  EXPECT_EQ(bbs.Sent(), page);
  ChannelRig plain(Charset::kCp437, Start::kBlank, AvatarMode::kByTerminal, TerminalKind::kPlain);
  plain.Send(page);
  EXPECT_EQ(plain.Sent(), "\x1b[0;1;37;44mA--");
}

// While a piece of music plays, the caller has been sent everything up to
// the piece's end, AVATAR commands before it translated, nothing after it.
TEST(AvatarToAnsiTest, MusicHoldsBackWhatFollowsIt) {
  testing::ChannelRig rig(Charset::kUtf8, Start::kBlank, AvatarMode::kAnsi, TerminalKind::kBbs,
                          MusicMode::kPass);
  const testing::RecordingMusic& sink = rig.rig.music;
  // Two repeated glyphs, a piece of music ended by 0Eh, a cursor right and two dashes. The glyphs
  // leave the cursor at column 3 and the music does not move it, so the move right is sent as
  // column 4.
  const std::string run = "\x19\xcd\x02\x1b[MT120c\x0e\x16\x05\x19-\x02";
  // It all goes in one call, so the hold at the end of the music has to happen in the middle of a
  // run.
  rig.output.SendBoth(reinterpret_cast<const std::uint8_t*>(run.data()), run.size());
  EXPECT_EQ(sink.caller_had, (std::vector<std::string>{"\u2550\u2550\x1b[MT120c\x0e"}));
  EXPECT_EQ(rig.opener.link.sent, "\u2550\u2550\x1b[MT120c\x0e\x1b[1;4H--");
}

// Long expansions (a pattern of 198 bytes 255 times, a whole-window scroll)
// in a long run are sent whole and in order.
TEST(AvatarToAnsiTest, LongExpansionsAreSentWhole) {
  // C5h is 197, one less than the 198 pattern bytes, and FFh repeats them 255 times: 50,490 glyphs
  // of three UTF-8 bytes each, from one command. The scroll's 18h and 50h are row 24 and column
  // 80.
  std::string pattern(198, '\xb1');
  std::string page;
  for (int i = 0; i < 3; ++i)
    page += "\x16\x19\xc5"s + pattern + "\xff" + std::string(9000, 'x') +
            "\x16\x0a\x01\x01\x01\x18\x50"s;
  ChannelRig r(Charset::kUtf8, Start::kBlank, AvatarMode::kAnsi, TerminalKind::kBbs);
  r.Send(page);
  const std::string sent = r.Sent();
  std::string glyphs;
  for (int i = 0; i < 198 * 255; ++i) glyphs += "\u2592";
  // The first expansion must open the output, then come the 9,000 letters unchanged and the
  // scroll's redraw from row 1, column 1, so bytes lost or out of order in this stretch fail the
  // test. A 16h left over would be a command sent untranslated.
  EXPECT_EQ(sent.find(glyphs), 0u);
  EXPECT_NE(sent.find(glyphs + std::string(9000, 'x') + "\x1b[1;1H"), std::string::npos);
  EXPECT_EQ(sent.find('\x16'), std::string::npos);
}

// Random streams of AVATAR, ANSI and text: the caller is sent the same
// however the runs are cut, and the mirror is drawn as without a caller.
TEST(AvatarToAnsiTest, RunsCutAnywhereGiveTheSameBytes) {
  // The seed is fixed so that a failing run number can be reproduced.
  std::mt19937 random(19);
  for (int run = 0; run < 2000; ++run) {
    const std::size_t length = 1 + random() % 200;
    const std::string stream = testing::HotStream(random, length, 6);
    ChannelRig whole(Charset::kUtf8, Start::kPattern, AvatarMode::kAnsi, TerminalKind::kBbs);
    whole.Send(stream);
    ChannelRig cut(Charset::kUtf8, Start::kPattern, AvatarMode::kAnsi, TerminalKind::kBbs);
    for (std::size_t at = 0; at < stream.size();) {
      // Cuts are 0 to 8 bytes long. A cut of 0 sends an empty run, which must change nothing; the
      // loop still ends because later draws move at on.
      const std::size_t n = std::min<std::size_t>(stream.size() - at, random() % 9);
      cut.Send(stream.substr(at, n));
      at += n;
    }
    EmulatorRig alone(Start::kPattern);
    alone.Put(stream);
    ASSERT_EQ(cut.Sent(), whole.Sent()) << "run " << run;
    ASSERT_TRUE(whole.rig.Snap() == alone.Snap()) << "run " << run;
  }
}

#if defined(MIVO_HAVE_VTERM)

using Terminal = testing::VtermTerminal;
using testing::ExpectSameScreen;
using testing::TerminalStart;

// The emulator's AVATAR scripts (emulator_test.cpp) and the demo's AVATAR
// page, whole and in pieces of three.
TEST(AvatarToAnsiTest, ATerminalWithoutAvatarShowsWhatTheMirrorShows) {
  // FillAreaIsCutAtTheWindow starts at row 23, column 78 and asks for 6 rows of 10 cells, where
  // the window has room for 2 rows of 3. Many scripts end by printing a letter, because the screen
  // comparison reads cells and not the cursor: the letter shows where the cursor and attribute
  // were left.
  const struct {
    const char* name;
    std::string script;
    Start start = Start::kBlank;
  } scripts[] = {
      {"RepeatFive", "\x19*\x05"},
      {"RepeatZero", "\x19*\x00X"s},
      {"RepeatEsc", "\x19\x1b\x03"},
      {"RepeatLineFeedsMoveDown", "A\x19\n\x03" "B"},
      {"RepeatInsertsInInsertMode", "abc\r\x16\x09\x19-\x02"},
      {"UnknownCommandBytesIgnored", "\x16ZA\x05X"},
      {"GotoRowThenColumn", "\x16\x08\x05\x0aX"},
      {"GotoBelowWindowStays", "AB\x16\x08\x1e\x01X"},
      {"GotoColumnZeroStays", "AB\x16\x08\x01\x00X"s},
      {"PatternOneByte", "\x16\x19\x00=\x0a"s},
      {"PatternTwoBytes", "\x16\x19\x01" "ab\x03"},
      {"PatternCountZero", "\x16\x19\x01" "ab\x00" "X"s},
      {"PatternNotInterpreted", "\x16\x19\x02\x1b[m\x01"},
      {"SetAttribute", "\x16\x01\x1f" "A"},
      {"BlinkOn", "\x16\x02" "A"},
      {"CursorMoves", "\x1b[5;5H\x16\x05X\x16\x06\x16\x06\x16\x06Y\x16\x03Z\x16\x04\x16\x04W"},
      {"CursorLeftAtColumnOne", "\x16\x06X"},
      {"CursorUpAtRowOne", "\x16\x03X"},
      {"CursorDownAtTheLastRowStays", "\x1b[24;1H\x16\x04X"},
      {"ClearToLineEnd", "ABCD\x16\x08\x01\x02\x16\x07"},
      {"ClearToLineEndAfterAFullRow", "\x16\x01\x1f" + std::string(80, 'x') + "\x16\x07"},
      {"InsertModePushesTheRowRight", "abc\r\x16\x09XY\x16\x03Z"},
      {"InsertModeLeavesACarriageReturnGlyph", "abc\r\x16\x09Z\rQ"},
      {"InsertModeKeepsTheLastCellLost", "\x16\x09X", Start::kPattern},
      {"InsertModeEndsAtAttribute", "abc\r\x16\x09X\x16\x01\x07Y"},
      {"PatternIsNotInsertedInInsertMode", "abcd\r\x16\x09\x16\x19\x00-\x02Q"s},
      {"ClearArea", "\x1b[3;4H\x16\x0c\x1f\x01\x02X", Start::kPattern},
      {"FillAreaIsCutAtTheWindow", "\x1b[23;78H\x16\x0d\x4e*\x05\x09", Start::kPattern},
      {"ScrollAreaUp", "\x16\x01\x1f\x16\x0a\x01\x02\x03\x05\x06", Start::kPattern},
      {"ScrollAreaDown", "\x16\x0b\x02\x02\x03\x05\x06", Start::kPattern},
      {"ScrollWholeWindow", "\x16\x0a\x03\x01\x01\x18\x50X", Start::kPattern},
      {"AreaTopRowZero", "\x16\x0a\x01\x00\x01\x05\x05"s, Start::kPattern},
      {"AreaTopBelowBottom", "\x16\x0a\x01\x09\x01\x05\x05"s, Start::kPattern},
      {"DeleteCharPullsTheRowLeft", "\x1b[1;10H\x16\x01\x1f\x16\x0e", Start::kPattern},
      {"SgrOnlyIgnoredStillCopies", "\x16\x0c\x4f\x00\x00\x1b[2mX"s},
      {"EraseFillsInTextAttrAfterAnAreaCommand", "\x16\x0c\x4f\x00\x00\x1b[2;1H\x1b[K"s,
       Start::kPattern},
      {"EraseWindowTakesTheEmulatorAttribute", "\x1b[44m\x16\x0c\x4f\x00\x00\x1b[5;5H\x1b[2JX"s,
       Start::kPattern},
      {"TextAfterAFillKeepsItsAttribute", "\x16\x0d\x2e\xb0\x02\x05" "abc\x1b[1;33mdef"},
  };
  std::string demo;
  {
    std::FILE* f = std::fopen(MIVO_DEMO_DIR "/MVO3.Ans", "rb");
    ASSERT_NE(f, nullptr);
    // An int, so that EOF stays distinct from the byte FFh. Reading stops at 1Ah, the DOS
    // end-of-file mark, and what follows it is not drawn.
    int ch;
    while ((ch = std::fgetc(f)) != EOF && ch != 0x1A) demo.push_back(static_cast<char>(ch));
    std::fclose(f);
  }
  // AVATAR as ANSI alone, and on an ordinary terminal with the console's
  // rules.
  for (const TerminalKind terminal : {TerminalKind::kBbs, TerminalKind::kPlain}) {
    for (const auto& s : scripts) {
      // Pieces of three split commands in the middle: 16 08 05 0A is cut before its column byte,
      // so the translator has to keep its state between sends.
      for (std::size_t piece : {std::string::npos, std::size_t{3}}) {
        ChannelRig r(Charset::kUtf8, s.start, AvatarMode::kAnsi, terminal);
        Terminal term;
        term.Feed(TerminalStart(s.start));
        r.Send(s.script, piece);
        term.Feed(r.Sent());
        // A failed assertion in the helper returns from the helper alone, so the remaining scripts
        // still run; the name and piece size in the message tell them apart.
        ExpectSameScreen(r.rig, term, s.name + (" in pieces of " + std::to_string(piece)));
      }
    }
  }
  // The demo page runs with the rig's default mode, where UTF-8 brings the translation. The check
  // for 16h and 19h proves that it took place, apart from what libvterm makes of the bytes.
  for (std::size_t piece : {std::string::npos, std::size_t{3}}) {
    ChannelRig r(Charset::kUtf8);
    Terminal term;
    term.Feed(TerminalStart(Start::kBlank));
    r.Send("\x1b[2J" + demo, piece);
    term.Feed(r.Sent());
    EXPECT_EQ(r.Sent().find_first_of("\x16\x19"), std::string::npos);
    ExpectSameScreen(r.rig, term, "the demo's AVATAR page");
  }
}

#endif  // MIVO_HAVE_VTERM

}  // namespace
}  // namespace mivo
