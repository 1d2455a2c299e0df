// setup's screen pieces: the screen fill, the shadowed box and the input
// field, checked cell by cell on the in-memory console.
#include "setup/widgets.h"

#include <gtest/gtest.h>

#include <string>

#include "support/fakes.h"

namespace mivo {
namespace {

using testing::FakeConsole;

// Checks the screen fill, the shadowed box and the input field on an in-memory screen of 80 by 25.
// For the box, the screen is first filled with a marker and then every cell is compared with
// ExpectedBoxCell, so a stray write is noticed as well as a missing one. For the field, all keys
// are queued before the call, because EditField returns only at Enter; then the text, the row and
// the cursor are compared. The marker is a character that neither the box nor the expected field
// texts of the table below use for blank cells.
constexpr std::uint8_t kUntouched = '.';
constexpr std::uint8_t kFrameAttr = 0x1F;  // white on blue
constexpr std::uint8_t kShadowAttr = 0x10; // black on blue
constexpr std::uint8_t kFillAttr = 0x07;

// What the box's geometry puts in a cell, worked out from the frame and
// shadow rules independently of the drawing order.
CellWord ExpectedBoxCell(int x, int y, int w, int h, int c, int r) {
  // Width and height are distances, so both ends belong to the box: x 5 and w 70 cover columns 5
  // to 75, which is 71 cells.
  const bool on_top = r == y, on_bottom = r == y + h, on_left = c == x, on_right = c == x + w;
  const bool in_columns = c >= x && c <= x + w, in_rows = r >= y && r <= y + h;
  if (on_top && on_left) return MakeCell(201, kFrameAttr);
  if (on_top && on_right) return MakeCell(187, kFrameAttr);
  if (on_bottom && on_left) return MakeCell(200, kFrameAttr);
  if (on_bottom && on_right) return MakeCell(188, kFrameAttr);
  // The corners have been returned above, so only the cells between them get here.
  if ((on_top || on_bottom) && in_columns) return MakeCell(205, kFrameAttr);
  if ((on_left || on_right) && in_rows) return MakeCell(186, kFrameAttr);
  // The lower shadow starts two columns in from the left. For the box 5,2,70,2 it is row 5,
  // columns 7 to 77.
  if (r == y + h + 1 && c >= x + 2 && c <= x + w + 2) return MakeCell(219, kShadowAttr);
  // The side shadow is two columns wide and starts one row below the top: columns 76 and 77, rows
  // 3 to 5 in the same example.
  if ((c == x + w + 1 || c == x + w + 2) && r >= y + 1 && r <= y + h + 1)
    return MakeCell(219, kShadowAttr);
  // Strictly inside the frame. With a width or height of 1 there is no such cell.
  if (r > y && r < y + h && c > x && c < x + w) return MakeCell(' ', kShadowAttr);
  return MakeCell(kUntouched, kFillAttr);
}

struct BoxCase {
  int x, y, w, h;
};
// GoogleTest finds this by its name and argument type, and uses it to show the box when a case
// fails.
void PrintTo(const BoxCase& b, std::ostream* os) {
  *os << "(" << b.x << "," << b.y << "," << b.w << "," << b.h << ")";
}

class DrawShadowBoxTest : public ::testing::TestWithParam<BoxCase> {};

TEST_P(DrawShadowBoxTest, DrawsFrameShadowAndInteriorAndNothingElse) {
  FakeConsole f;
  Console& c = f.console;
  FillScreen(c, kUntouched);
  c.SetBackground(1);
  // A foreground other than black, so that the check of the attribute at the end proves the box
  // changed it.
  c.SetForeground(14);
  const BoxCase b = GetParam();
  DrawShadowBox(c, b.x, b.y, b.w, b.h);
  for (int r = 1; r <= 25; ++r)
    for (int col = 1; col <= 80; ++col)
      ASSERT_EQ(c.GetScreen().Cell(col, r), ExpectedBoxCell(b.x, b.y, b.w, b.h, col, r))
          << "column " << col << " row " << r;
  // Foreground black, background kept.
  EXPECT_EQ(c.TextAttr(), 0x10);
}

// Only cells on the screen are compared, so these cases show that parts outside are dropped
// without wrapping to another row. The box at -30000 with sizes of 32000 ends at 2000, which puts
// the whole screen inside it: every cell has to be a blank, black on blue.
INSTANTIATE_TEST_SUITE_P(Geometry, DrawShadowBoxTest,
                         ::testing::Values(BoxCase{5, 2, 70, 2}, BoxCase{10, 8, 60, 9},
                                           BoxCase{20, 21, 40, 2}, BoxCase{3, 3, 1, 1},
                                           // Cut at the right and bottom edges.
                                           BoxCase{70, 20, 15, 10}, BoxCase{1, 1, 79, 24},
                                           BoxCase{77, 24, 5, 5},
                                           // Cut at the left and top, and far off.
                                           BoxCase{-3, -2, 10, 6}, BoxCase{-30000, -30000, 32000, 32000},
                                           BoxCase{200, 5, 5, 5}));

TEST(DrawShadowBoxTest, TopBoxOfTheFormAsTheSysopSeesIt) {
  FakeConsole f;
  Console& c = f.console;
  FillScreen(c, 177);
  c.SetBackground(1);
  DrawShadowBox(c, 5, 2, 70, 2);
  EXPECT_EQ(f.CharAt(5, 2), 201);
  EXPECT_EQ(f.CharAt(75, 2), 187);
  EXPECT_EQ(f.CharAt(5, 4), 200);
  EXPECT_EQ(f.CharAt(75, 4), 188);
  EXPECT_EQ(f.RowText(3).substr(5, 69), std::string(69, ' '));  // columns 6-74
  EXPECT_EQ(f.RowText(5).substr(6, 71), std::string(71, '\xDB'));  // columns 7-77
  EXPECT_EQ(f.CharAt(6, 5), 177);
  EXPECT_EQ(f.CharAt(78, 5), 177);
  for (int r = 3; r <= 5; ++r) {
    EXPECT_EQ(f.CharAt(76, r), 219);
    EXPECT_EQ(f.CharAt(77, r), 219);
  }
  EXPECT_EQ(f.CharAt(76, 2), 177);

  // Text written next without a colour of its own is black on blue.
  c.MoveCursor(7, 3);
  c.Write('X');
  EXPECT_EQ(f.AttrAt(7, 3), 0x10);
}

// The frame ends at column 70 and row 17, the shadow two columns and one row further. The cells
// just beyond 72,18 and left of column 12 must keep the fill.
TEST(DrawShadowBoxTest, MiddleBoxReachesRow18AndColumn72) {
  FakeConsole f;
  FillScreen(f.console, 177);
  DrawShadowBox(f.console, 10, 8, 60, 9);
  EXPECT_EQ(f.CharAt(11, 9), ' ');
  EXPECT_EQ(f.CharAt(69, 16), ' ');
  EXPECT_EQ(f.CharAt(70, 16), 186);
  EXPECT_EQ(f.CharAt(72, 18), 219);
  EXPECT_EQ(f.CharAt(73, 18), 177);
  EXPECT_EQ(f.CharAt(72, 19), 177);
  EXPECT_EQ(f.CharAt(11, 18), 177);
  EXPECT_EQ(f.CharAt(12, 18), 219);
}

TEST(FillScreenTest, FillsEveryCellWithoutTouchingCursorOrColour) {
  FakeConsole f;
  Console& c = f.console;
  c.SetBackground(1);
  c.SetForeground(14);
  c.MoveCursor(33, 12);
  FillScreen(c, 177);
  // The fill uses attribute 7 although the console's own is 0x1E here, and that one must still be
  // set afterwards.
  for (CellWord cell : c.GetScreen().Cells()) ASSERT_EQ(cell, MakeCell(177, 7));
  EXPECT_EQ(c.GetScreen().Cells().size(), 2000u);
  EXPECT_EQ(f.CharAt(80, 25), 177);
  EXPECT_EQ(c.CursorColumn(), 33);
  EXPECT_EQ(c.CursorRow(), 12);
  EXPECT_EQ(c.TextAttr(), 0x1E);
}

// --- EditField ---

constexpr int kColumn = 12, kRow = 11, kWidth = 50;
constexpr std::uint8_t kFieldAttr = 0x7E;  // yellow on light grey

// Extended keys arrive as a zero byte followed by a scan code. The zero is built by count because
// a literal starting with it would become an empty string.
std::string Extended(std::uint8_t scan) { return std::string(1, '\0') + static_cast<char>(scan); }

struct EditCase {
  // Becomes part of the test's name, so only letters, digits and no spaces.
  const char* name;
  std::string initial;
  std::string keys;  // without the final Enter
  std::string expected;
};

// The width limits typing, not the initial text. In the case with 49 a's, b becomes the fiftieth
// character, c to k are dropped, and the backspace then removes b. An initial text of 60 stays
// whole but takes no more typing. Codes below 32 add nothing, while 127 and the characters above
// it are kept.
const EditCase kEditCases[] = {
    {"EnterAloneKeepsInitial", "C:\\BBS\\DORINFO1.DEF", "", "C:\\BBS\\DORINFO1.DEF"},
    {"EnterAloneKeepsFullWidthInitial", std::string(50, 'q'), "", std::string(50, 'q')},
    {"TypingAppends", "C:\\", "MIVO", "C:\\MIVO"},
    {"SixtyLettersKeepFifty", "", std::string(60, 'k'), std::string(50, 'k')},
    {"BackspaceAfterFullFieldRemovesTheFiftieth", "",
     std::string(49, 'a') + "bcdefghijk\b", std::string(49, 'a')},
    {"BackspaceRemovesLast", "abc", "\b", "ab"},
    {"BackspaceOnEmptyStaysEmpty", "", "\b\b", ""},
    {"BackspaceThenType", "ab", "\b\bxy", "xy"},
    {"ArrowKeysAddNothing", "abc", Extended(72) + Extended(80) + Extended(75) + Extended(77), "abc"},
    {"FunctionKeysAddNothing", "abc", Extended(59) + "d" + Extended(134), "abcd"},
    {"ControlCodesAddNothing", "abc", "\x1B\t\x01\x7F\n", "abc\x7F"},
    {"HighCharactersAreKept", "", "\x82\xE1", "\x82\xE1"},
    {"LongInitialKeptWhole", std::string(70, 'L') + "end", "", std::string(70, 'L') + "end"},
    {"LongInitialDropsTyping", std::string(60, 'L'), "xyz", std::string(60, 'L')},
    {"LongInitialBackspaces", std::string(60, 'L') + "!", "\b", std::string(60, 'L')},
};

class EditFieldTest : public ::testing::TestWithParam<EditCase> {
 protected:
  // Field colours as setup uses them, the rest of the row marked.
  void SetUp() override {
    FillScreen(f_.console, kUntouched);
    f_.console.SetTextAttr(kFieldAttr);
  }
  FakeConsole f_;
};

TEST_P(EditFieldTest, EndsAtEnterWithTheEditedText) {
  const EditCase& e = GetParam();
  f_.keyboard.Type(e.keys + "\r");
  // Starts with other content, to show that the initial text replaces it.
  CountedString text = "something else";
  EditField(f_.console, text, kColumn, kRow, kWidth, CountedString(e.initial));
  EXPECT_EQ(text.str(), e.expected);
  EXPECT_TRUE(f_.keyboard.keys.empty());

  // The field shows the text, or its tail end when it is longer than the
  // field, and the cursor stands right after it, inside the field.
  const std::string& t = e.expected;
  // For 70 L's and "end" the field shows the last 50 characters: 47 L's and "end".
  const std::string shown = t.size() <= kWidth ? t : t.substr(t.size() - kWidth);
  const std::string row = f_.RowText(kRow);
  EXPECT_EQ(row.substr(kColumn - 1, kWidth + 1), shown + std::string(kWidth + 1 - shown.size(), ' '));
  EXPECT_EQ(row.substr(0, kColumn - 1), std::string(kColumn - 1, kUntouched));
  // The field's last cell is column 62, so the 18 cells from column 63 on must still hold the
  // marker.
  EXPECT_EQ(row.substr(kColumn + kWidth), std::string(80 - kColumn - kWidth, kUntouched));
  for (int c = kColumn; c <= kColumn + kWidth; ++c) EXPECT_EQ(f_.AttrAt(c, kRow), kFieldAttr);
  // A full field puts the cursor in column 12 + 50 = 62, the spare cell.
  EXPECT_EQ(f_.console.CursorColumn(), kColumn + static_cast<int>(shown.size()));
  EXPECT_EQ(f_.console.CursorRow(), kRow);
  EXPECT_EQ(f_.RowText(kRow + 1), std::string(80, kUntouched));
}

INSTANTIATE_TEST_SUITE_P(Keys, EditFieldTest, ::testing::ValuesIn(kEditCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Here the initial text and the result are the same variable. Emptying the result before the
// initial text has been read would leave only \X.
TEST(EditFieldSameVariableTest, InitialMayBeTheEditedVariable) {
  FakeConsole f;
  CountedString value = "C:\\MIVO";
  f.keyboard.Type("\\X\r");
  EditField(f.console, value, kColumn, 15, kWidth, value);
  EXPECT_EQ(value, "C:\\MIVO\\X");
}

}  // namespace
}  // namespace mivo
