// Rectangle scrolls and fills, cell access, insert and delete, display
// detection: clipping at the window and nothing outside it ever touched.
#include "emulator/screen_access.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

#include "support/fakes.h"

namespace mivo {
namespace {

using testing::FakeConsole;

// A 80 x 25 screen whose every cell holds a letter from its row (A..Y) and
// the column's last digit, so moved cells can be told apart.
class ScreenAccessTest : public ::testing::Test {
 protected:
  // Tests also call this in mid-run to start afresh. Row 25 is left outside the window as a
  // witness, and the attribute changes from 07h to 1Fh so that cells blanked by an operation
  // differ from those it left alone. All columns of a row hold the same letter, so a test of
  // sideways moves writes its own cells.
  void SetUp() override {
    Screen& s = f.console.GetScreen();
    for (int r = 1; r <= 25; ++r)
      for (int c = 1; c <= 80; ++c)
        s.SetCell(c, r, MakeCell(static_cast<std::uint8_t>('A' + r - 1), 0x07));
    f.console.SetWindow(1, 1, 80, 24);
    f.console.SetTextAttr(0x1F);
  }
  std::vector<CellWord> Snapshot() const { return f.console.GetScreen().Cells(); }
  // Cells that differ from the snapshot and lie outside the window.
  int ChangedOutsideWindow(const std::vector<CellWord>& before) const {
    const Console& c = f.console;
    int changed = 0;
    for (int r = 1; r <= 25; ++r)
      for (int col = 1; col <= 80; ++col) {
        const bool inside = col >= c.WindowLeft() && col <= c.WindowRight() &&
                            r >= c.WindowTop() && r <= c.WindowBottom();
        // Cells() is one flat list, row after row, while positions count from 1: column 1 of row 2
        // is index 80.
        if (!inside && before[(r - 1) * 80 + col - 1] != c.GetScreen().Cell(col, r)) ++changed;
      }
    return changed;
  }
  std::string Column(int col, int from, int to) const {
    std::string s;
    for (int r = from; r <= to; ++r) s.push_back(static_cast<char>(f.CharAt(col, r)));
    return s;
  }

  FakeConsole f;
  // Built on f.console, so it must stay declared after f; members are constructed in order of
  // declaration.
  ScreenAccess screen{f.console};
};

TEST_F(ScreenAccessTest, ScrollUpMovesRowsAndBlanksTheFreedOnes) {
  // Row 10 loses its J and takes K from row 11; row 9 lies above the rectangle and keeps its I.
  screen.ScrollUp(1, 10, 80, 24, 1);  // ESC[1M on row 9
  EXPECT_EQ(Column(1, 9, 12), "IKLM");
  EXPECT_EQ(f.CharAt(1, 23), 'X');
  EXPECT_EQ(f.CharAt(1, 24), ' ');
  EXPECT_EQ(f.AttrAt(80, 24), 0x1F);
  EXPECT_EQ(f.CharAt(1, 25), 'Y');
}

TEST_F(ScreenAccessTest, ScrollDownInsertsBlankRowsAtTheTop) {
  // With the bottom cut to 24, V moves from row 22 to 24, and W and X are pushed out.
  screen.ScrollDown(1, 3, 80, 25, 2);  // bottom cut at the window's row 24
  EXPECT_EQ(Column(5, 1, 6), "AB  CD");
  EXPECT_EQ(f.CharAt(5, 24), 'V');
  EXPECT_EQ(f.CharAt(5, 25), 'Y');
  EXPECT_EQ(f.AttrAt(5, 3), 0x1F);
}

TEST_F(ScreenAccessTest, ScrollCountOfZeroOrAtLeastTheHeightBlanksTheRectangle) {
  // The rectangle is three rows high: 0 means all of it, 3 is exactly its height and 200 is far
  // beyond.
  for (std::uint8_t lines : {0, 3, 200}) {
    // The previous count has already blanked the rectangle, so the letters must be put back.
    SetUp();
    screen.ScrollUp(2, 2, 4, 4, lines);
    EXPECT_EQ(Column(3, 1, 5), "A   E") << int(lines);
    EXPECT_EQ(f.CharAt(1, 3), 'C');
    EXPECT_EQ(f.CharAt(5, 3), 'C');
  }
}

struct RectCase {
  const char* what;
  std::uint8_t left, top, right, bottom;
};

class EmptyOrOutsideRectTest : public ScreenAccessTest,
                               public ::testing::WithParamInterface<RectCase> {};

// One rectangle goes through all three operations before the whole screen is compared, row 25
// included.
TEST_P(EmptyOrOutsideRectTest, ChangesNothingAnywhere) {
  const RectCase r = GetParam();
  const auto before = Snapshot();
  screen.ScrollUp(r.left, r.top, r.right, r.bottom, 1);
  screen.ScrollDown(r.left, r.top, r.right, r.bottom, 1);
  screen.FillArea(r.left, r.top, r.right, r.bottom, '*');
  EXPECT_EQ(Snapshot(), before) << r.what;
}

// A top-left corner off the screen or outside the window is not pulled in to the nearest cell: the
// call does nothing. Only the right and bottom edges are clipped, as the next test shows.
INSTANTIATE_TEST_SUITE_P(
    Rects, EmptyOrOutsideRectTest,
    ::testing::Values(RectCase{"top below bottom (ESC[M on the last row)", 1, 25, 80, 24},
                      RectCase{"left right of right", 10, 1, 9, 24},
                      RectCase{"column 0", 0, 1, 80, 24}, RectCase{"row 0", 1, 0, 80, 24},
                      RectCase{"top-left below the window", 1, 25, 80, 25},
                      RectCase{"top-left right of the screen", 81, 1, 255, 24},
                      RectCase{"all 255", 255, 255, 255, 255}));

TEST_F(ScreenAccessTest, FillAreaClipsAtTheWindowAndFillsEveryRow) {
  // Three columns and three rows survive the clipping. The text from offset 76 is column 77, still
  // the row's letter, followed by the three stars.
  screen.FillArea(78, 22, 200, 200, '*');
  for (int r = 22; r <= 24; ++r)
    EXPECT_EQ(f.RowText(r).substr(76), std::string(1, char('A' + r - 1)) + "***") << r;
  EXPECT_EQ(f.CharAt(78, 25), 'Y');
  EXPECT_EQ(f.AttrAt(80, 24), 0x1F);
}

TEST_F(ScreenAccessTest, OperationsInANarrowWindowNeverTouchCellsOutsideIt) {
  // This window adds 10 to a column, so 200 becomes 210 and is clipped at 30; 246 would become
  // 256, which wraps to 0 in 8 bits.
  f.console.SetWindow(11, 6, 30, 12);
  const auto before = Snapshot();
  // Corners far beyond the window (8-bit sums, so below 246 here).
  screen.ScrollUp(1, 1, 200, 200, 2);
  screen.ScrollDown(3, 2, 200, 200, 1);
  screen.FillArea(1, 1, 200, 200, '#');
  // These rows and columns are screen positions, unlike the rectangles above, which count from the
  // window's corner. Column 30 is the window's right edge, where a shift that ran one cell too far
  // would show.
  for (int row = 6; row <= 12; ++row) {
    screen.InsertChar(25, row, 'i');
    screen.DeleteChar(12, row);
    screen.InsertChar(30, row, 'j');
    screen.DeleteChar(30, row);
  }
  EXPECT_EQ(ChangedOutsideWindow(before), 0);
  // Proof that the operations did draw; without it, calls that did nothing would pass too.
  EXPECT_EQ(f.CharAt(11, 6), '#');
}

TEST_F(ScreenAccessTest, InsertAndDeleteWithinTheRow) {
  Screen& s = f.console.GetScreen();
  // Digits make sideways moves visible: columns 8 to 12 read 89012 before the insert.
  for (int c = 1; c <= 80; ++c) s.SetCell(c, 3, MakeCell(static_cast<std::uint8_t>('0' + c % 10), 7));
  screen.InsertChar(10, 3, 'X');
  EXPECT_EQ(f.RowText(3).substr(7, 5), "89X01");
  EXPECT_EQ(f.CharAt(80, 3), '9');  // the old 79th; the 80th was lost
  EXPECT_EQ(f.AttrAt(10, 3), 0x1F);
  screen.DeleteChar(10, 3);
  // The first delete takes out the X and restores the old order; this one removes the 0 of column
  // 10, leaving two blanks at the right edge.
  screen.DeleteChar(10, 3);
  EXPECT_EQ(f.RowText(3).substr(7, 5), "89123");
  EXPECT_EQ(f.RowText(3).substr(76), "89  ");
  EXPECT_EQ(f.AttrAt(80, 3), 0x1F);

  // At the right edge: only that cell.
  screen.InsertChar(80, 3, 'E');
  EXPECT_EQ(f.RowText(3).substr(76), "89 E");
  screen.DeleteChar(80, 3);
  EXPECT_EQ(f.RowText(3).substr(76), "89  ");
}

TEST_F(ScreenAccessTest, CellAccessOffTheScreenIsHarmless) {
  const auto before = Snapshot();
  for (auto [c, r] : {std::pair{0, 1}, {1, 0}, {81, 1}, {1, 26}, {255, 255}}) {
    screen.WriteCell(c, r, MakeCell('!', 0x4F));
    // Zero cannot be mistaken for a blank cell, whose character is 20h.
    EXPECT_EQ(screen.ReadCell(c, r), 0);
    screen.InsertChar(c, r, '!');
    screen.DeleteChar(c, r);
  }
  EXPECT_EQ(Snapshot(), before);
}

TEST_F(ScreenAccessTest, NoOperationMovesTheVisibleCursor) {
  Screen& grid = f.console.GetScreen();
  // The cursor is put on the very cell that the insert and delete below work on.
  grid.SetCursor(7, 9);
  screen.ScrollUp(1, 1, 80, 24, 3);
  screen.FillArea(1, 1, 80, 24, 'x');
  screen.InsertChar(7, 9, 'y');
  screen.DeleteChar(7, 9);
  EXPECT_EQ(grid.CursorColumn(), 7);
  EXPECT_EQ(grid.CursorRow(), 9);
}

// The grid's row table against a plain array moved cell by cell: sequences
// of scrolls (rectangles, and the window's own at a line feed), fills and
// erases, each in a full-width and a narrow window, so the table has turned
// round in every way before the next step reads it.
struct RowStep {
  // L and E ignore the rectangle. For U and D, lines is the scroll count; for L it is the number
  // of line feeds.
  char op;  // U/D: ScrollUp/Down, F: FillArea '#', L: line feed at the bottom, E: EraseWindow
  int left, top, right, bottom, lines;  // window-relative, inside the window
};

// Works in screen positions on its own copy of the cells and does no clipping or bounds check, so
// the caller must cut a rectangle to the window first.
class Reference {
 public:
  explicit Reference(const Screen& s) : cells_(s.Cells()) {}
  CellWord& At(int c, int r) { return cells_[(r - 1) * 80 + (c - 1)]; }
  void Fill(int l, int t, int r, int b, CellWord cell) {
    for (int row = t; row <= b; ++row)
      for (int c = l; c <= r; ++c) At(c, row) = cell;
  }
  void Scroll(int l, int t, int r, int b, int n, bool up, CellWord blank) {
    // The height is b - t + 1, so n > b - t means nothing is left to move: rows 1 to 3 scrolled by
    // 3 are simply blanked.
    if (n == 0 || n > b - t) return Fill(l, t, r, b, blank);
    for (int k = 0; k + n <= b - t; ++k) {
      // Copying starts at the edge the rows move towards, so a row is read before it is
      // overwritten. Rows 1 to 4 down by 1 go 3 to 4, 2 to 3, 1 to 2, and then row 1 is blanked.
      const int to = up ? t + k : b - k;
      for (int c = l; c <= r; ++c) At(c, to) = At(c, up ? to + n : to - n);
    }
    if (up)
      Fill(l, b - n + 1, r, b, blank);
    else
      Fill(l, t, r, t + n - 1, blank);
  }
  const std::vector<CellWord>& Cells() const { return cells_; }

 private:
  std::vector<CellWord> cells_;
};

TEST_F(ScreenAccessTest, RowTableScrollsAndFillsAsCellByCellMoves) {
  // Steps run on without a reset, each on the rows as the last one left them. Among them are a
  // zero count and a one-row rectangle scrolled by 1, which both just blank.
  const std::vector<RowStep> steps = {
      {'U', 1, 1, 200, 200, 1}, {'L', 0, 0, 0, 0, 3}, {'D', 1, 2, 200, 200, 2},
      {'U', 1, 4, 200, 9, 3},   {'D', 2, 1, 10, 200, 1}, {'F', 3, 5, 7, 6, 0},
      {'L', 0, 0, 0, 0, 1},     {'D', 1, 1, 200, 200, 5}, {'U', 1, 3, 200, 3, 1},
      {'U', 1, 2, 200, 8, 0},   {'E', 0, 0, 0, 0, 0},   {'L', 0, 0, 0, 0, 2},
      {'D', 1, 6, 200, 7, 1},
  };
  struct Window {
    int x1, y1, x2, y2;
  };
  for (const Window w : {Window{1, 1, 80, 24}, Window{5, 3, 60, 20}}) {
    SetUp();
    Screen& s = f.console.GetScreen();
    // Character is the column and attribute the row, so every cell starts out unique and a wrong
    // one tells where it came from.
    for (int r = 1; r <= 25; ++r)
      for (int c = 1; c <= 80; ++c)
        s.SetCell(c, r, MakeCell(static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(r)));
    f.console.SetWindow(w.x1, w.y1, w.x2, w.y2);
    // Copied only after the cells are written, so that both sides start equal.
    Reference ref(s);
    for (std::size_t i = 0; i < steps.size(); ++i) {
      const RowStep& k = steps[i];
      // A new attribute for each step, 10h, 11h and so on, tells the blanks of one step from those
      // of another.
      const auto attr = static_cast<std::uint8_t>(0x10 + i);
      f.console.SetTextAttr(attr);
      const CellWord blank = MakeCell(' ', attr);
      // Window-relative to screen positions: in the window at 5,3 a left of 2 becomes 6, and a
      // right of 200 becomes 204, cut to 60.
      const int l = w.x1 + k.left - 1, t = w.y1 + k.top - 1;
      const int r = std::min(w.x1 + k.right - 1, w.x2), b = std::min(w.y1 + k.bottom - 1, w.y2);
      const auto u8 = [](int v) { return static_cast<std::uint8_t>(v); };
      switch (k.op) {
        case 'U':
        case 'D':
          if (k.op == 'U')
            screen.ScrollUp(u8(k.left), u8(k.top), u8(k.right), u8(k.bottom), u8(k.lines));
          else
            screen.ScrollDown(u8(k.left), u8(k.top), u8(k.right), u8(k.bottom), u8(k.lines));
          ref.Scroll(l, t, r, b, k.lines, k.op == 'U', blank);
          break;
        case 'F':
          screen.FillArea(u8(k.left), u8(k.top), u8(k.right), u8(k.bottom), '#');
          ref.Fill(l, t, r, b, MakeCell('#', attr));
          break;
        case 'L':
          for (int n = 0; n < k.lines; ++n) {
            // The cursor must be on the window's last row, 18 in the window of rows 3 to 20, for
            // the line feed to scroll.
            f.console.MoveCursor(1, w.y2 - w.y1 + 1);
            f.console.Write(10);
            ref.Scroll(w.x1, w.y1, w.x2, w.y2, 1, true, blank);
          }
          break;
        case 'E':
          f.console.EraseWindow();
          ref.Fill(w.x1, w.y1, w.x2, w.y2, blank);
          break;
      }
      // Fatal, since after one wrong step the later ones would differ as well.
      ASSERT_EQ(s.Cells(), ref.Cells()) << "window at " << w.x1 << ", step " << i;
      // Reads single cells as well as the full list; column 40 lies inside both windows.
      for (int row = 1; row <= 25; ++row)
        ASSERT_EQ(s.Cell(40, row), ref.At(40, row)) << "window at " << w.x1 << ", step " << i;
    }
  }
}

// The byte holds the rows less one, so 24 means 25. Accepted are 40 to 132 columns and 8 to 66
// rows; beyond that the result is 80 columns or 25 rows.
TEST(DetectDisplayTest, KeepsTheSizeWithinBounds) {
  struct Case {
    std::uint8_t columns, rows_byte;
    int want_columns, want_rows;
  };
  for (const Case& k : {Case{80, 24, 80, 25}, Case{80, 42, 80, 43}, Case{80, 49, 80, 50},
                        Case{80, 0, 80, 25}, Case{80, 255, 80, 25}, Case{80, 66, 80, 25},
                        Case{80, 65, 80, 66}, Case{40, 24, 40, 25}, Case{39, 24, 80, 25},
                        Case{132, 24, 132, 25}, Case{133, 24, 80, 25}, Case{80, 6, 80, 25},
                        Case{80, 7, 80, 8}}) {
    // A new console for each case, so that no size carries over from the one before.
    FakeConsole f;
    ScreenAccess screen(f.console);
    screen.DetectDisplay(k.columns, k.rows_byte);
    EXPECT_EQ(screen.ScreenColumns(), k.want_columns) << int(k.columns) << "/" << int(k.rows_byte);
    EXPECT_EQ(screen.ScreenRows(), k.want_rows) << int(k.columns) << "/" << int(k.rows_byte);
    // The window must follow the detected size, out to its last column and row.
    EXPECT_EQ(f.console.WindowRight(), k.want_columns);
    EXPECT_EQ(f.console.WindowBottom(), k.want_rows);
  }
}

}  // namespace
}  // namespace mivo
