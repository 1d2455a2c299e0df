// Byte scripts through the emulator: bytes in, cells, cursor, attributes and
// music strings out. Every script also runs one byte at a time, three bytes
// at a time, and through two emulators fed in turn, which must all end
// exactly as the whole-buffer run.
#include "emulator/emulator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "emulator/text_run.h"
#include "support/emulator_rig.h"
#include "support/hot_bytes.h"

namespace mivo {
namespace {

using testing::EmulatorRig;
using testing::HotStream;
using Start = EmulatorRig::Start;
using namespace std::string_literals;

class EmulatorTest : public ::testing::Test {
 protected:
  // Runs the script whole, byte by byte, in buffers of three bytes (runs of
  // text and parameters cut at every offset), and interleaved on two
  // emulators; all must agree, and the status row must stay as it was.
  EmulatorRig& Run(const std::string& script, Start start = Start::kBlank) {
    // Destroys the rigs of the previous Run, so a reference it returned is dead once Run is called
    // again; tests with two scripts must finish with the first result before starting the second.
    rigs_.clear();
    for (int i = 0; i < 5; ++i) rigs_.push_back(std::make_unique<EmulatorRig>(start));
    rigs_[0]->Put(script);
    rigs_[1]->PutEach(script);
    // Feeding the two emulators in turn exposes state kept outside the object, such as a static
    // parser variable: each would then see the other's half-finished sequence.
    for (char b : script) {
      rigs_[2]->PutEach(std::string(1, b));
      rigs_[3]->PutEach(std::string(1, b));
    }
    for (std::size_t at = 0; at < script.size(); at += 3)
      rigs_[4]->Put(std::string_view(script).substr(at, 3));
    const auto whole = rigs_[0]->Snap();
    for (int i = 1; i < 5; ++i) EXPECT_TRUE(rigs_[i]->Snap() == whole) << "run " << i;
    // Row 25 lies below the 24-row window and holds # in 70h from the start; wrapping, scrolling
    // or clearing that ignores the window would show here after each script.
    EXPECT_EQ(rigs_[0]->FullRow(25), std::string(80, '#'));
    EXPECT_EQ(rigs_[0]->Attrs(25, 1, 1), "70");
    return *rigs_[0];
  }

  std::vector<std::unique_ptr<EmulatorRig>> rigs_;
};

// --- Text, cursor and attribute after a short script on a blank page ---

struct Case {
  const char* name;
  std::string input;
  std::string row1;  // window row 1, trailing blanks removed
  // Column first, then row, both from 1: "10,5" is column 10 of row 5.
  const char* cursor;
  std::uint8_t text_attr;
};

class EmulatorScriptTest : public EmulatorTest, public ::testing::WithParamInterface<Case> {};

TEST_P(EmulatorScriptTest, DrawsRowOneMovesCursorSetsAttribute) {
  const Case& c = GetParam();
  EmulatorRig& r = Run(c.input);
  EXPECT_EQ(r.Row(1), c.row1);
  EXPECT_EQ(r.Cursor(), c.cursor);
  EXPECT_EQ(r.TextAttr(), c.text_attr);
}

// Some literals are split so that a hex escape doesn't swallow the letter after it, and those with
// a zero byte carry the s suffix so that it doesn't end them. Arithmetic is on bytes: column 70
// plus 200 is 270, less 256 gives column 14, whereas 70 plus 11 is 81, past the edge, and the
// cursor stays. Reverse swaps the two colours but leaves the bright bit: 1Eh is bright 6 on 1 and
// becomes 69h, bright 1 on 6.
const Case kScripts[] = {
    // Escape: a byte without meaning is shown with its ESC.
    {"EscEscShowsFirstEsc", "\x1b\x1b[1mA", "\x1b" "A", "3,1", 0x0B},
    {"EscThenLetter", "\x1bx", "\x1bx", "3,1", 3},
    {"EscTabShowsTabGlyph", "\x1b\t", "\x1b\t", "3,1", 3},
    {"EscInsideParamsShowsEscBracket", "\x1b[12\x1b[0mA", "\x1b[A", "4,1", 7},
    {"AbandonedAtQuestionMark", "\x1b[?7hA", "7hA", "4,1", 3},
    {"DeviceStatusDrawsNothing", "\x1b[6nA", "A", "2,1", 3},
    {"AbandonedByFormFeedInParams", "AB\x1b[1\x0c" "C", "ABC", "4,1", 3},
    {"EscRepeat", "\x1b\x19-\x04", "\x1b----", "6,1", 3},
    {"EscAvatarShowsEsc", "\x1b\x16\x05X", "\x1b X", "4,1", 3},
    {"FormFeedAfterEscClears", "AB\x1b\x0c" "C", "C", "2,1", 3},
    // Parameters are 8-bit: 300 is 44, 256 is 0 which counts as 1.
    {"DigitsTakenModulo256", "\x1b[300CX", std::string(44, ' ') + "X", "46,1", 3},
    {"Digits256CountAsOne", "\x1b[256CX", " X", "3,1", 3},
    {"EightyDigitParameter", "\x1b[" + std::string(80, '9') + "mOK", "OK", "3,1", 3},  // 255
    // ^Y repeat takes every byte as data.
    {"RepeatFive", "\x19*\x05", "*****", "6,1", 3},
    {"RepeatZero", "\x19*\x00"s, "", "1,1", 3},
    {"RepeatEsc", "\x19\x1b\x03", "\x1b\x1b\x1b", "4,1", 3},
    {"RepeatLineFeedsMoveDown", "A\x19\n\x03" "B", "A", "3,4", 3},
    {"RepeatInsertsInInsertMode", "abc\r\x16\x09\x19-\x02", "--abc", "3,1", 3},
    // AVATAR.
    {"UnknownCommandBytesIgnored", "\x16ZA\x05X", " X", "3,1", 3},
    {"GotoRowThenColumn", "\x16\x08\x05\x0a", "", "10,5", 3},
    {"GotoBelowWindowStays", "AB\x16\x08\x1e\x01", "AB", "3,1", 3},
    {"GotoColumnZeroStays", "AB\x16\x08\x01\x00"s, "AB", "3,1", 3},
    {"PatternOneByte", "\x16\x19\x00=\x0a"s, "==========", "11,1", 3},
    {"PatternTwoBytes", "\x16\x19\x01" "ab\x03", "ababab", "7,1", 3},
    {"PatternCountZero", "\x16\x19\x01" "ab\x00" "X"s, "X", "2,1", 3},
    {"PatternNotInterpreted", "\x16\x19\x02\x1b[m\x01", "\x1b[m", "4,1", 3},
    {"SetAttribute", "\x16\x01\x1f" "A", "A", "2,1", 0x1F},
    {"BlinkOn", "\x16\x02" "A", "A", "2,1", 0x83},
    {"CursorRight", "\x16\x05X", " X", "3,1", 3},
    {"CursorLeftAtColumnOne", "\x16\x06X", "X", "2,1", 3},
    {"CursorUpAtRowOne", "\x16\x03X", "X", "2,1", 3},
    {"ClearToLineEnd", "ABCD\x16\x08\x01\x02\x16\x07", "A", "2,1", 3},
    // Tabs stop at multiples of 8; from 72 on, the next line.
    {"TabFromColumn1", "\tX", std::string(7, ' ') + "X", "9,1", 3},
    {"TabFromColumn7", "123456\tX", "123456 X", "9,1", 3},
    {"TabFromColumn8", "1234567\tX", "1234567" + std::string(8, ' ') + "X", "17,1", 3},
    {"TabFromColumn71", "\x1b[1;71H\t", "", "72,1", 3},
    {"TabFromColumn72", "\x1b[1;72H\t", "", "1,2", 3},
    {"TabDoesNotInsert", "abc\r\x16\x09\tX", "abc" + std::string(4, ' ') + "X", "9,1", 3},
    // Cursor commands.
    {"HomeNoParams", "\x1b[5;5H\x1b[H", "", "1,1", 3},
    {"HomeZeros", "\x1b[5;5H\x1b[0;0H", "", "1,1", 3},
    {"EmptyRowIsOne", "\x1b[5;5H\x1b[;5H", "", "5,1", 3},
    {"RowBelowWindowStays", "\x1b[5;5H\x1b[25;1H", "", "5,5", 3},
    {"PositionF", "\x1b[3;7f", "", "7,3", 3},
    {"SecondPositionParamOnly", "\x1b[2;3;9H", "", "3,2", 3},
    {"UpToRowOne", "\x1b[5;1H\x1b[4A", "", "1,1", 3},
    {"UpTooFarStays", "\x1b[5;1H\x1b[5A", "", "1,5", 3},
    {"UpTenStays", "\x1b[5;1H\x1b[10A", "", "1,5", 3},
    {"UpZeroIsOne", "\x1b[5;1H\x1b[0A", "", "1,4", 3},
    {"DownTooFarStays", "\x1b[20;1H\x1b[10B", "", "1,20", 3},
    {"DownToLastRow", "\x1b[20;1H\x1b[4B", "", "1,24", 3},
    {"RightWrapsModulo256", "\x1b[1;70H\x1b[200C", "", "14,1", 3},
    {"RightPastEdgeStays", "\x1b[1;70H\x1b[11C", "", "70,1", 3},
    {"LeftToColumnOne", "\x1b[1;10H\x1b[9D", "", "1,1", 3},
    {"LeftTooFarStays", "\x1b[1;10H\x1b[10D", "", "10,1", 3},
    {"RestoreBeforeSaveStays", "\x1b[5;5H\x1b[u", "", "5,5", 3},
    {"SaveThenRestore", "\x1b[3;4H\x1b[s\x1b[H\x1b[u", "", "4,3", 3},
    // Colours.
    {"SgrEmptyIsSeven", "\x1b[m", "", "1,1", 7},
    {"SgrZeroIsSeven", "\x1b[0m", "", "1,1", 7},
    {"SgrBrightYellowOnBlue", "\x1b[0m\x1b[1;33;44m", "", "1,1", 0x1E},
    {"SgrReverse", "\x1b[0m\x1b[1;33;44m\x1b[7m", "", "1,1", 0x69},
    {"SgrConceal", "\x1b[0m\x1b[1;33;44m\x1b[8m", "", "1,1", 0x08},
    {"SgrEmptyMiddleResets", "\x1b[0m\x1b[1;;31m", "", "1,1", 0x04},
    {"SgrUnderlineIsBlue", "\x1b[0m\x1b[4m", "", "1,1", 0x01},
    {"SgrBlink", "\x1b[0m\x1b[5m", "", "1,1", 0x87},
    {"SgrIgnoredCodes", "\x1b[0m\x1b[2m\x1b[22m\x1b[39m\x1b[49m\x1b[38m", "", "1,1", 7},
    {"SgrOnlyIgnoredStillCopies", "\x16\x0c\x4f\x00\x00\x1b[2m"s, "", "1,1", 3},
    // The tenth parameter grows from 10 to 103 to 1031 mod 256 = 7: reverse.
    {"SgrTenthParameter", "\x1b[0;0;0;0;0;0;0;0;0;10;31m", "", "1,1", 0x70},
    {"SgrEleventhRunsIntoTenth", "\x1b[0;1;1;1;1;1;1;1;1;3;;;;;4m", "", "1,1", 0x09},  // 34
};

INSTANTIATE_TEST_SUITE_P(Scripts, EmulatorScriptTest, ::testing::ValuesIn(kScripts),
                         [](const auto& info) { return std::string(info.param.name); });

// The sequence the door builds for SetColor(f, b).
std::string DoorColour(int f, int b) {
  // PC colours have blue as bit 0 and red as bit 2, ANSI the other way round, so the table swaps 1
  // with 4 and 3 with 6. SetColor(14, 1) gives ESC[0;1;33;44m: 14 is 8 + 6, so "1;" is added and 6
  // becomes 3, and background 1 becomes 4.
  static constexpr int kPcToAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  std::string s = "\x1b[0;";
  if (f > 7) s += "1;";
  if (b > 7) s += "5;";
  return s + "3" + std::to_string(kPcToAnsi[f & 7]) + ";4" + std::to_string(kPcToAnsi[b & 7]) +
         "m";
}

TEST_F(EmulatorTest, DoorColourSequencesGiveTheirAttribute) {
  // One rig takes the 256 sequences one after another, so the leading 0 in each must clear the
  // bright and blink bits left by the one before.
  EmulatorRig r;
  for (int f = 0; f < 16; ++f)
    for (int b = 0; b < 16; ++b) {
      r.Put(DoorColour(f, b));
      // A background above 7 has no fourth bit of its own and turns into blink: b = 9 gives 16 * 1
      // + 128 = 144, plus f.
      EXPECT_EQ(r.TextAttr(), f + 16 * (b % 8) + (b > 7 ? 128 : 0)) << f << "," << b;
      EXPECT_EQ(r.emu.EmulatorAttr(), r.TextAttr());
    }
}

// --- Text and insert mode ---

TEST_F(EmulatorTest, TextTakesTextAttrWrapsAndScrollsInsideTheWindow) {
  // A and B fill columns 79 and 80 of row 24; the wrap scrolls the window once and the CR LF after
  // D a second time, which lifts AB to row 22 and CD to row 23. The bell draws nothing, and the
  // backspace lets F overwrite E.
  EmulatorRig& r = Run("\x1b[0;1;31m\x1b[24;79HABCD\r\nE\x07\x08" "F");
  EXPECT_EQ(r.Row(22), std::string(78, ' ') + "AB");
  EXPECT_EQ(r.Row(23), "CD");
  EXPECT_EQ(r.Row(24), "F");
  EXPECT_EQ(r.Attrs(23, 1, 3), "0C 0C 0C");  // the scroll blanks in TextAttr
  EXPECT_EQ(r.Attrs(21, 1, 1), "03");
  EXPECT_EQ(r.Cursor(), "2,24");
  EXPECT_EQ(r.f.display.bells, 1);
}

TEST_F(EmulatorTest, PlainControlBytesAndNulAreDrawnAsGlyphs) {
  EmulatorRig& r = Run("\x00\x01\x1a\x1f\x7f\xff"s);
  EXPECT_EQ(r.Row(1), "\x00\x01\x1a\x1f\x7f\xff"s);
}

TEST_F(EmulatorTest, InsertModePushesTheRowRightUntilAnAvatarCommand) {
  EmulatorRig& r = Run("abc\r\x16\x09XY");
  EXPECT_EQ(r.Row(1), "XYabc");
  EXPECT_TRUE(r.emu.InsertMode());
  // Cursor up has no room on row 1, yet as a command it ends insert mode, so Z replaces a instead
  // of pushing it.
  r.Put("\x16\x03Z");
  EXPECT_FALSE(r.emu.InsertMode());
  EXPECT_EQ(r.Row(1), "XYZbc");
}

TEST_F(EmulatorTest, InsertModeLeavesACarriageReturnGlyph) {
  // In insert mode CR makes room and leaves its glyph in the row, and still returns to column 1:
  // Zabc becomes Z, 0Dh, abc.
  EmulatorRig& r = Run("abc\r\x16\x09Z\r");
  EXPECT_EQ(r.Row(1), "Z\rabc");
  EXPECT_EQ(r.Cursor(), "1,1");
}

TEST_F(EmulatorTest, InsertModeKeepsTheLastCellLostAtTheRightEdge) {
  // The row is full, so the inserted cell pushes the 80th out; it must vanish and not move on to
  // row 2.
  EmulatorRig& r = Run("\x16\x09X", Start::kPattern);
  EXPECT_EQ(r.FullRow(1), "X" + EmulatorRig::PatternRow(1).substr(0, 79));
  EXPECT_EQ(r.FullRow(2), EmulatorRig::PatternRow(2));
}

TEST_F(EmulatorTest, WhatEndsInsertModeAndWhatDoesNot) {
  struct {
    std::string after;
    bool still_inserting;
  } const cases[] = {
      {"\x1b[5Cx\x1b[0m\x19-\x02\t", true},  // ANSI, ^Y, text and tabs leave it
      {"\x16\x19\x00-\x02"s, true},          // ^V^Y leaves it
      {"\x16Z", true},                       // an ignored byte after ^V
      {"\x16\x02", false},
      {"\x16\x01\x07", false},
      {"\x16\x08\x02\x02", false},
      {"\x16\x0e", false},
      {"\x16\x0a\x00\x00\x00\x00\x00"s, false},
      {"\x0c", false},
  };
  for (const auto& c : cases) {
    EmulatorRig& r = Run("\x16\x09" + c.after);
    EXPECT_EQ(r.emu.InsertMode(), c.still_inserting) << ::testing::PrintToString(c.after);
  }
  // The AVATAR argument commands end it at the command byte.
  EmulatorRig& r = Run("\x16\x09\x16\x0b");
  EXPECT_FALSE(r.emu.InsertMode());
}

TEST_F(EmulatorTest, FormFeedClearsInAttribute3AndEndsInsertMode) {
  // The script switches to a blue background before the form feed, so 03 in the last cell shows
  // that the clear uses the fixed attribute and not the current one.
  EmulatorRig& r = Run("\x1b[44mAB\x1b[s\x16\x09\x0c" "C", Start::kPattern);
  EXPECT_FALSE(r.emu.InsertMode());
  EXPECT_EQ(r.Row(1), "C");
  EXPECT_EQ(r.Row(24), "");
  EXPECT_EQ(r.Attrs(24, 80, 80), "03");
  EXPECT_EQ(r.emu.EmulatorAttr(), 3);
  r.Put("\x1b[u");  // the saved position survives
  EXPECT_EQ(r.Cursor(), "3,1");
}

TEST_F(EmulatorTest, ResetSetsStartValuesAndLeavesTheScreen) {
  // Ends inside an unfinished sequence with insert mode on, a changed colour and a saved position,
  // so that the reset has something to undo in each.
  EmulatorRig& r = Run("\x1b[3;3H\x1b[s\x1b[0;1;44m\x16\x09X\x1b[");
  r.emu.EmulatorReset();
  EXPECT_TRUE(r.emu.InGround());
  EXPECT_FALSE(r.emu.InsertMode());
  EXPECT_EQ(r.TextAttr(), 3);
  EXPECT_EQ(r.emu.EmulatorAttr(), 3);
  EXPECT_EQ(r.Row(3), "  X");
  r.Put("\x1b[u" "A");  // saved position back to 0,0: the cursor stays
  EXPECT_EQ(r.Row(3), "  XA");
}

// --- AVATAR area commands and the pattern repeat ---

TEST_F(EmulatorTest, ClearAreaSetsTextAttrAloneAndKeepsTheCursor) {
  // Rows 3 and 4, columns 4 to 6, in 1Fh; the next text too.
  EmulatorRig& r = Run("\x1b[3;4H\x16\x0c\x1f\x01\x02X", Start::kPattern);
  const std::string p3 = EmulatorRig::PatternRow(3), p4 = EmulatorRig::PatternRow(4);
  // The size bytes 1 and 2 count the lines and columns beyond the first, so the area is two by
  // three. X then lands in its first cell, and the neighbours in columns 3 and 7 keep 07.
  EXPECT_EQ(r.FullRow(3), p3.substr(0, 3) + "X  " + p3.substr(6));
  EXPECT_EQ(r.FullRow(4), p4.substr(0, 3) + "   " + p4.substr(6));
  EXPECT_EQ(r.Attrs(3, 3, 7), "07 1F 1F 1F 07");
  EXPECT_EQ(r.Attrs(4, 3, 7), "07 1F 1F 1F 07");
  EXPECT_EQ(r.FullRow(5), EmulatorRig::PatternRow(5));
  EXPECT_EQ(r.Cursor(), "5,3");
  EXPECT_EQ(r.TextAttr(), 0x1F);
  // The area command is where the two attributes part: text goes on in 1Fh while the emulator's
  // own stays 3. A later colour sequence or ESC[2J goes by the emulator's own.
  EXPECT_EQ(r.emu.EmulatorAttr(), 3);
}

TEST_F(EmulatorTest, FillAreaIsCutAtTheWindow) {
  // The size bytes 5 and 9 ask for six rows of ten columns from column 78 of row 23; two rows of
  // three cells fit. The third row would be the status row, which Run checks.
  EmulatorRig& r = Run("\x1b[23;78H\x16\x0d\x4e*\x05\x09", Start::kPattern);
  const std::string p23 = EmulatorRig::PatternRow(23);
  EXPECT_EQ(r.FullRow(23), p23.substr(0, 77) + "***");
  EXPECT_EQ(r.Attrs(24, 77, 80), "07 4E 4E 4E");
  EXPECT_EQ(r.FullRow(22), EmulatorRig::PatternRow(22));
}

TEST_F(EmulatorTest, ScrollAreaUpAndDownMoveOnlyTheRectangle) {
  // lines 1, top 2, left 3, bottom 5, right 6
  EmulatorRig& up = Run("\x16\x01\x1f\x16\x0a\x01\x02\x03\x05\x06", Start::kPattern);
  auto P = EmulatorRig::PatternRow;
  EXPECT_EQ(up.FullRow(2), P(2).substr(0, 2) + P(3).substr(2, 4) + P(2).substr(6));
  EXPECT_EQ(up.FullRow(4), P(4).substr(0, 2) + P(5).substr(2, 4) + P(4).substr(6));
  EXPECT_EQ(up.FullRow(5), P(5).substr(0, 2) + "    " + P(5).substr(6));
  EXPECT_EQ(up.Attrs(5, 2, 7), "07 1F 1F 1F 1F 07");
  EXPECT_EQ(up.FullRow(1), P(1));
  EXPECT_EQ(up.FullRow(6), P(6));

  // Two lines down: row 5 gets the cells of row 3, rows 2 and 3 turn blank, and the old cells of
  // rows 4 and 5 drop out. The reference up is dead from here on.
  EmulatorRig& down = Run("\x16\x0b\x02\x02\x03\x05\x06", Start::kPattern);
  EXPECT_EQ(down.FullRow(2), P(2).substr(0, 2) + "    " + P(2).substr(6));
  EXPECT_EQ(down.FullRow(3), P(3).substr(0, 2) + "    " + P(3).substr(6));
  EXPECT_EQ(down.FullRow(5), P(5).substr(0, 2) + P(3).substr(2, 4) + P(5).substr(6));
}

TEST_F(EmulatorTest, AreasWithAZeroOrInvertedCornerChangeNothing) {
  for (const char* script : {
           "\x16\x0a\x01\x00\x01\x05\x05",  // top row 0
           "\x16\x0b\x01\x01\x00\x05\x05",  // left column 0
           "\x16\x0a\x01\x09\x01\x05\x05",  // top below bottom
           "\x16\x0b\x01\x01\x19\x05\x05",  // left right of right
           "\x16\x0a\x01\x19\x01\x1e\x50",  // top row 25, below the window
       }) {
    // The length 7 is given because some of the scripts contain a zero byte, at which a plain
    // const char* would end and the command would lack arguments.
    EmulatorRig& r = Run(std::string(script, 7), Start::kPattern);
    for (int row = 1; row <= 24; ++row)
      EXPECT_EQ(r.FullRow(row), EmulatorRig::PatternRow(row)) << ::testing::PrintToString(script);
  }
}

TEST_F(EmulatorTest, DeleteCharPullsTheRowLeft) {
  // The attribute is set before the delete, so the blank that enters at column 80 shows that it
  // takes 1Fh rather than the 07 of the pattern.
  EmulatorRig& r = Run("\x1b[1;10H\x16\x01\x1f\x16\x0e", Start::kPattern);
  const std::string p = EmulatorRig::PatternRow(1);
  EXPECT_EQ(r.FullRow(1), p.substr(0, 9) + p.substr(10) + " ");
  EXPECT_EQ(r.Attrs(1, 80, 80), "1F");
  EXPECT_EQ(r.Cursor(), "10,1");
}

// A pattern longer than the buffer writes only the bytes still stored:
// entries 2 to 199, as the count lands on entry 200.
TEST_F(EmulatorTest, OverlongPatternsWriteOnlyTheStoredBytes) {
  std::string pattern;
  // 26 letters do not divide 198, so the second repetition starts again at A where the alphabet
  // would have gone on with Q; a byte too many or too few shows at the seam.
  for (int i = 0; i < 255; ++i) pattern.push_back(static_cast<char>('A' + i % 26));
  struct {
    int length;
    int pattern_bytes;  // sent
    int written;        // per repetition
  } const cases[] = {
      {197, 198, 198},  // the largest that fits whole
      {198, 199, 198},  // the last pattern byte is overwritten by the count
      {254, 255, 198},  // (254 + 2) mod 256 = 0 bytes to come: the counter runs round, 256
      {255, 0, 0},      // (255 + 2) mod 256 = 1 byte to come: the count alone
  };
  for (const auto& c : cases) {
    const std::string script = "\x16\x19"s + static_cast<char>(c.length) +
                               pattern.substr(0, c.pattern_bytes) + "\x02" + "OK";
    EmulatorRig& r = Run(script);
    std::string screen;
    // The output wraps over rows: twice 198 is 396 cells, four full rows and 76 columns of the
    // fifth, so the rows are joined before comparing.
    for (int row = 1; row <= 24; ++row) screen += r.FullRow(row);
    const std::string once = pattern.substr(0, c.written);
    EXPECT_EQ(screen.substr(0, 2 * c.written + 2), once + once + "OK") << c.length;
    EXPECT_TRUE(r.emu.InGround());
  }
}

TEST_F(EmulatorTest, PatternIsNotInsertedInInsertMode) {
  // Unlike the ^Y repeat, which pushes the row right, the two dashes replace a and b, and insert
  // mode is still on afterwards.
  EmulatorRig& r = Run("abcd\r\x16\x09\x16\x19\x00-\x02"s);
  EXPECT_EQ(r.Row(1), "--cd");
  EXPECT_TRUE(r.emu.InsertMode());
}

// --- ANSI erase, line and character commands on a full screen ---

struct AreaCase {
  const char* name;
  const char* input;
  // Per window row: "=" unchanged, "" blank, "<n" blank from column n,
  // ">n" blank up to column n, "^r" the start pattern of row r.
  std::vector<std::string> rows;  // rows 1.., the rest unchanged
};

class EmulatorAreaTest : public EmulatorTest, public ::testing::WithParamInterface<AreaCase> {};

TEST_P(EmulatorAreaTest, ChangesExactlyTheseRows) {
  const AreaCase& c = GetParam();
  EmulatorRig& r = Run(c.input, Start::kPattern);
  for (int row = 1; row <= 24; ++row) {
    const std::string want_rule = row <= static_cast<int>(c.rows.size()) ? c.rows[row - 1] : "=";
    std::string want = EmulatorRig::PatternRow(row);
    if (want_rule.empty()) {
      want = std::string(80, ' ');
    } else if (want_rule[0] == '<') {
      const int from = std::stoi(want_rule.substr(1));
      // For "<5" columns 1 to 4 stay and 81 - 5 = 76 blanks follow.
      want = want.substr(0, from - 1) + std::string(81 - from, ' ');
    } else if (want_rule[0] == '>') {
      const int to = std::stoi(want_rule.substr(1));
      want = std::string(to, ' ') + want.substr(to);
    } else if (want_rule[0] == '^') {
      want = EmulatorRig::PatternRow(std::stoi(want_rule.substr(1)));
    }
    EXPECT_EQ(r.FullRow(row), want) << "row " << row;
  }
}

std::vector<std::string> Rows(std::initializer_list<std::pair<int, std::string>> changes) {
  std::vector<std::string> rows(24, "=");
  for (const auto& [row, rule] : changes) rows[row - 1] = rule;
  return rows;
}

// Row r is expected to hold what row r + by held at the start: Shifted(11, 23, 1) puts pattern 12
// in row 11 and pattern 24 in row 23. A negative by is a move down, so from + by must not fall
// below 1.
std::vector<std::string> Shifted(int from, int to, int by) {
  std::vector<std::string> rows(24, "=");
  for (int row = from; row <= to; ++row) rows[row - 1] = "^" + std::to_string(row + by);
  return rows;
}

// Takes the rows by value and returns them, so calls can be nested: the shift first, then the rows
// left blank by it.
std::vector<std::string> With(std::vector<std::string> rows, int row, std::string rule) {
  rows[row - 1] = std::move(rule);
  return rows;
}

// Deleting works from the row below the cursor: with the cursor on row 10, row 10 stays, row 11
// takes row 12 and row 24 goes blank; on row 24 there is nothing below to delete. Inserting starts
// at the cursor's own row. M with no parameter or a lone 0 opens a music string, which is why the
// delete cases send a count or an extra semicolon. Erasing up to the cursor stops one column
// short: column 10 clears 1 to 9.
const AreaCase kAreas[] = {
    {"EraseBelowFromCursor", "\x1b[10;5H\x1b[J",
     [] {
       std::vector<std::string> r(24, "");
       for (int i = 0; i < 9; ++i) r[i] = "=";
       r[9] = "<5";
       return r;
     }()},
    {"EraseBelowOnLastRowOnlyThatRow", "\x1b[24;5H\x1b[0J", Rows({{24, "<5"}})},
    {"EraseAboveStopsBeforeCursor", "\x1b[3;5H\x1b[1J", Rows({{1, ""}, {2, ""}, {3, ">4"}})},
    {"EraseAboveAtHomeNothing", "\x1b[1J", Rows({})},
    {"EraseSelector3Nothing", "\x1b[3J", Rows({})},
    {"EraseLineToEnd", "\x1b[4;7H\x1b[K", Rows({{4, "<7"}})},
    {"EraseLineToCursorColumn1Nothing", "\x1b[4;1H\x1b[1K", Rows({})},
    {"EraseLineToCursorColumn10", "\x1b[4;10H\x1b[1K", Rows({{4, ">9"}})},
    {"EraseWholeLine", "\x1b[4;10H\x1b[2K", Rows({{4, ""}})},
    {"EraseLineSelector5Nothing", "\x1b[4;10H\x1b[5K", Rows({})},
    {"DeleteOneLineFromBelowCursor", "\x1b[10;1H\x1b[1M", With(Shifted(11, 23, 1), 24, "")},
    {"DeleteLineTwoParams", "\x1b[10;1H\x1b[;M", With(Shifted(11, 23, 1), 24, "")},
    {"DeleteLineOnLastRowNothing", "\x1b[24;1H\x1b[1M", Rows({})},
    {"DeleteManyLinesBlanksBelow", "\x1b[20;1H\x1b[9M", Rows({{21, ""}, {22, ""}, {23, ""}, {24, ""}})},
    {"InsertTwoLines", "\x1b[10;1H\x1b[2L", With(With(Shifted(12, 24, -2), 10, ""), 11, "")},
    {"InsertLineZeroIsOne", "\x1b[24;1H\x1b[0L", Rows({{24, ""}})},
    {"MusicStartDoesNotScroll", "\x1b[10;1H\x1b[MX", Rows({})},
    {"MusicStartZeroDoesNotScroll", "\x1b[10;1H\x1b[0MX", Rows({})},
};

INSTANTIATE_TEST_SUITE_P(Areas, EmulatorAreaTest, ::testing::ValuesIn(kAreas),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(EmulatorTest, EraseWindowTakesTheEmulatorAttribute) {
  // ESC[44m turns 03h into 13h in both attributes, then the area command sets 4Fh for text alone.
  // The erase leaves 13h, so it uses the emulator's attribute.
  EmulatorRig& r = Run("\x1b[44m\x16\x0c\x4f\x00\x00\x1b[5;5H\x1b[2J"s, Start::kPattern);
  EXPECT_EQ(r.Row(24), "");
  EXPECT_EQ(r.Attrs(24, 80, 80), "13");
  EXPECT_EQ(r.Cursor(), "1,1");
}

TEST_F(EmulatorTest, EraseFillsInTextAttrAfterAnAreaCommand) {
  // The same area command, but ESC[K fills with 4Fh: the line erase goes by the text attribute,
  // unlike ESC[2J.
  EmulatorRig& r = Run("\x16\x0c\x4f\x00\x00\x1b[2;1H\x1b[K"s, Start::kPattern);
  EXPECT_EQ(r.Attrs(2, 1, 1), "4F");
  EXPECT_EQ(r.Attrs(1, 1, 1), "4F");
}

TEST_F(EmulatorTest, InsertAndDeleteCharactersKeepTheCursor) {
  const std::string p = EmulatorRig::PatternRow(1);
  EmulatorRig& ins = Run("\x1b[1;10H\x1b[3@", Start::kPattern);
  // Nine cells stay, three blanks come in, and 68 of the remaining 71 still fit in 80 columns; the
  // last three are lost.
  EXPECT_EQ(ins.FullRow(1), p.substr(0, 9) + "   " + p.substr(9, 68));
  EXPECT_EQ(ins.Attrs(1, 10, 12), "03 03 03");
  EXPECT_EQ(ins.Cursor(), "10,1");
  EmulatorRig& del = Run("\x1b[1;10H\x1b[2P", Start::kPattern);
  EXPECT_EQ(del.FullRow(1), p.substr(0, 9) + p.substr(11) + "  ");
  EXPECT_EQ(del.Cursor(), "10,1");
  // 255 is far more than the 71 cells from column 10 to the edge; the count has to stop there and
  // not reach row 2.
  EmulatorRig& all = Run("\x1b[1;10H\x1b[255P", Start::kPattern);
  EXPECT_EQ(all.FullRow(1), p.substr(0, 9) + std::string(71, ' '));
  EXPECT_EQ(all.FullRow(2), EmulatorRig::PatternRow(2));
}

// --- Music strings ---

struct MusicCase {
  const char* name;
  std::string input;
  std::vector<std::string> played;
  std::string row1;  // nothing of the string is ever drawn
};

class EmulatorMusicTest : public EmulatorTest, public ::testing::WithParamInterface<MusicCase> {};

TEST_P(EmulatorMusicTest, HandsOverThesePieces) {
  const MusicCase& c = GetParam();
  EmulatorRig& r = Run(c.input);
  EXPECT_EQ(r.music.played, c.played);
  EXPECT_EQ(r.Row(1), c.row1);
}

// A capital F or B right after the M is dropped, a small one is a note and is raised to upper
// case. The byte that ends a string vanishes with it, so in abcXY the Y is the first to be drawn;
// ESC ends a string too, but also opens the next sequence. The buffer is handed over at 121 bytes:
// 250 notes give 121 + 121 + 8. A CR with nothing collected plays nothing.
const MusicCase kMusic[] = {
    {"FlushedAtCrAndGoesOn", "\x1b[MT120L8CDEFGAB\rMN", {"T120L8CDEFGAB"}, "N"},
    {"UpperFDropped", "\x1b[MFcde\x0e", {"CDE"}, ""},
    {"UpperBDropped", "\x1b[MBcd\x0e", {"CD"}, ""},
    {"LowerFKept", "\x1b[Mf\x0e", {"F"}, ""},
    {"LowerBKept", "\x1b[Mb\x0eX", {"B"}, "X"},
    {"EndedByOtherByte", "\x1b[MabcXY", {"ABC"}, "Y"},
    {"EndedByM", "\x1b[McmY", {"C"}, "Y"},
    {"EndedByH", "\x1b[MchY", {"C"}, "Y"},
    {"EndingEscStartsASequence", "\x1b[Mab\x1b[1mY", {"AB"}, "Y"},
    {"LineFeedIgnored", "\x1b[MO3\nC#\x0e", {"O3C#"}, ""},
    {"EveryCrFlushes", "\x1b[MA\r\rB\rC\x0e", {"A", "B", "C"}, ""},
    {"ParamZero", "\x1b[0Ma\x0e", {"A"}, ""},
    {"Param256", "\x1b[256Ma\x0e", {"A"}, ""},
    {"AllMembers", "\x1b[M #+-.0123456789<>abcdefglnopst\x0e", {" #+-.0123456789<>ABCDEFGLNOPST"}, ""},
    {"EmptyStringPlaysNothing", "\x1b[M\x0eX", {}, "X"},
    {"FThenEndPlaysNothing", "\x1b[MFXY", {}, "Y"},
    {"TwoParamsDeleteLineNotMusic", "\x1b[0;0MAB", {}, "AB"},
    {"OneParamIsDeleteLine", "\x1b[1MAB", {}, "AB"},
    {"Pieces121", "\x1b[M" + std::string(250, 'C') + "\x0e",
     {std::string(121, 'C'), std::string(121, 'C'), std::string(8, 'C')}, ""},
    {"Exactly121ThenCr", "\x1b[M" + std::string(121, 'D') + "\rE\x0e", {std::string(121, 'D'), "E"}, ""},
};

INSTANTIATE_TEST_SUITE_P(Music, EmulatorMusicTest, ::testing::ValuesIn(kMusic),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(EmulatorTest, MusicStringStaysOpenAcrossCalls) {
  EmulatorRig& r = Run("\x1b[MT120L8CDEFGAB\r");
  // The CR has played the first piece but not closed the string, so the E of the next call is held
  // back until 0Eh ends it.
  EXPECT_FALSE(r.emu.InGround());
  r.Put("E");
  EXPECT_EQ(r.music.played.size(), 1u);
  r.Put("\x0e");
  EXPECT_TRUE(r.emu.InGround());
  EXPECT_EQ(r.music.played.back(), "E");
}

TEST_F(EmulatorTest, WithoutASinkMusicIsParsedAndDropped) {
  testing::FakeConsole f;
  f.console.SetWindow(1, 1, 80, 24);
  ScreenAccess screen(f.console);
  Emulator emu(f.console, screen, nullptr);
  emu.EmulatorReset();
  // The script has a CR, more notes than the buffer takes and a closing byte, the three ways to
  // hand a piece over, and the null sink must survive each.
  const std::string s = "\x1b[MCDE\rFGA" + std::string(300, 'C') + "XOK";
  emu.PutBytes(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
  EXPECT_EQ(f.RowText(1).substr(0, 3), "OK ");
}

// --- Garbage, then OK ---

// Enough form feeds end every state (the longest, a ^V^Y body, takes 256
// bytes) and clear the window; then OK must show at the top left.
const std::string kSettle = std::string(300, '\x0c') + "OK";

TEST_F(EmulatorTest, GarbageThenOkShowsOk) {
  // A fixed seed gives the same bytes in every run, so a failure can be repeated.
  std::mt19937 rng(1234);
  std::string random(1 << 20, '\0');
  for (char& c : random) c = static_cast<char>(rng());
  // Mostly the bytes that open and feed sequences.
  const std::string dense = HotStream(rng, 1 << 18);
  const std::string cases[] = {
      random,
      dense,
      "\x1b[" + std::string(1 << 20, '7') + "m",
      "\x1b[" + std::string(1 << 16, ';') + "1m",
      "\x1b[M" + std::string(1 << 20, 'C'),
      std::string(1 << 16, '\x16'),
      std::string(1 << 16, '\x19'),
      std::string(1 << 16, '\x1b'),
  };
  for (const std::string& garbage : cases) {
    EmulatorRig r;
    r.Put(garbage + kSettle);
    EXPECT_EQ(r.Row(1), "OK");
    EXPECT_EQ(r.Cursor(), "3,1");
    EXPECT_EQ(r.FullRow(25), std::string(80, '#'));
  }
}

TEST_F(EmulatorTest, GarbageByteByByteMatchesTheWholeRun) {
  std::mt19937 rng(99);
  Run(HotStream(rng, 1 << 15) + kSettle);
}

// The two builds of the text-run loop: the same count and the same cells,
// with cells past the run (the screen's slack among them) left alone, for a control byte at every place in
// and around a sixteen-byte block and every length of buffer up to 40.
TEST(TextRunTest, PortableAndSse2DrawTheSameCells) {
#if defined(__SSE2__)
  const CellWord attr = 0x4E00;
  for (const std::uint8_t stop : {0x00, 0x07, 0x0A, 0x1B, 0x1F}) {
    // at = 40 lies outside the buffer and stands for a run without a stop byte.
    for (std::size_t at = 0; at <= 40; ++at) {
      std::vector<std::uint8_t> bytes(40);
      // Even places run from FFh down and odd ones from 21h up. SSE2 compares bytes as signed, so
      // those from 80h on are negative there and must still not count as control bytes.
      for (std::size_t k = 0; k < bytes.size(); ++k)
        bytes[k] = static_cast<std::uint8_t>(k % 2 ? 0x20 + k : 0xFF - k);  // both ends of the range
      if (at < bytes.size()) bytes[at] = stop;
      for (std::size_t n = 0; n <= bytes.size(); ++n) {
        // The filler 1234h makes a stray write visible, as the whole vectors are compared, slack
        // included.
        std::vector<CellWord> portable(41 + Screen::kSlack, 0x1234);
        const std::size_t a = text_run::DrawPortable(bytes.data(), n, n, attr, portable.data());
        // The stop byte is not drawn or counted: with at 5 and n 20 the count is 5, with n 3 it is
        // 3.
        ASSERT_EQ(a, std::min(n, at)) << "stop at " << at << ", n " << n;
        // The loop may read past the room (not past the buffer), or not.
        for (const std::size_t readable : {n, bytes.size()}) {
          std::vector<CellWord> sse2(41 + Screen::kSlack, 0x1234);
          const std::size_t b = text_run::DrawSse2(bytes.data(), n, readable, attr, sse2.data());
          ASSERT_EQ(b, a) << "stop at " << at << ", n " << n << ", readable " << readable;
          ASSERT_EQ(sse2, portable) << "stop at " << at << ", n " << n << ", readable " << readable;
        }
      }
    }
  }
#else
  GTEST_SKIP() << "no SSE2 on this machine";
#endif
}

}  // namespace
}  // namespace mivo
