// The console grid: window, cursor, attribute, and ConsoleWrite's control
// codes, wrap and scroll.
#include "console/console.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "support/fakes.h"

namespace mivo {
namespace {

using testing::EndOf;
using testing::FakeConsole;
using testing::ProgramEnded;

TEST(CountedStringTest, CutsAt255AndIgnoresAppendsWhenFull) {
  // 45 characters over the limit, so the constructor must cut. The string is then full at 255, and
  // index 254 is its last character.
  const std::string long_text(300, 'x');
  CountedString s(long_text);
  EXPECT_EQ(s.size(), 255u);
  s.push_back('y');
  s += "zz";
  EXPECT_EQ(s.size(), 255u);
  EXPECT_EQ(s[254], 'x');
  EXPECT_EQ(CountedString("ab") + "cd", "abcd");
  EXPECT_EQ(DecimalText(0), "0");
  EXPECT_EQ(DecimalText(1031), "1031");
  EXPECT_EQ(DecimalText(-5), "-5");
}

// A rectangle in screen columns and rows counted from 1, both corners included, and whether
// SetWindow should take it.
struct WindowCase {
  int x1, y1, x2, y2;
  bool accepted;
};

class SetWindowTest : public ::testing::TestWithParam<WindowCase> {};

TEST_P(SetWindowTest, AcceptsOnlyRectanglesOnTheScreen) {
  FakeConsole f;
  Console& c = f.console;
  // Moves the cursor away from the top left first, so the two outcomes differ: an accepted window
  // puts it at its own corner, a refused one leaves it at column 10.
  c.MoveCursor(10, 10);
  const WindowCase w = GetParam();
  c.SetWindow(w.x1, w.y1, w.x2, w.y2);
  if (w.accepted) {
    EXPECT_EQ(c.WindowLeft(), w.x1);
    EXPECT_EQ(c.WindowBottom(), w.y2);
    // GetScreen gives the cursor in screen coordinates, while the console's own CursorColumn and
    // CursorRow count from the window's corner.
    EXPECT_EQ(c.GetScreen().CursorColumn(), w.x1);
    EXPECT_EQ(c.GetScreen().CursorRow(), w.y1);
  } else {
    EXPECT_EQ(c.WindowLeft(), 1);
    EXPECT_EQ(c.WindowBottom(), 25);
    EXPECT_EQ(c.CursorColumn(), 10);
  }
}

// Each refused rectangle breaks a single rule, so a missing check shows up by itself: left edge
// below 1, right beyond 80, bottom beyond 25, left after right, or top after bottom. The single
// cell 5,5 is the smallest window allowed.
INSTANTIATE_TEST_SUITE_P(Rectangles, SetWindowTest,
                         ::testing::Values(WindowCase{1, 1, 80, 24, true},
                                           WindowCase{1, 25, 80, 25, true},
                                           WindowCase{5, 5, 5, 5, true},
                                           WindowCase{0, 1, 80, 25, false},
                                           WindowCase{1, 1, 81, 25, false},
                                           WindowCase{1, 1, 80, 26, false},
                                           WindowCase{10, 1, 9, 25, false},
                                           WindowCase{1, 10, 80, 9, false},
                                           WindowCase{-3, 1, 80, 25, false}));

TEST(FillCellsTest, FillsExactlyTheCellsAskedAtEveryLengthAndOffset) {
  // Lengths on both sides of the eight-cell stores, from odd starts.
  for (std::size_t offset = 0; offset < 3; ++offset) {
    for (std::size_t n = 0; n <= 19; ++n) {
      // The highest offset, 2, and the longest fill, 19, end at cell 21 of 24, so at least three
      // untouched cells remain behind the fill to show an overrun. Length 19 is two groups of
      // eight and three single cells.
      std::vector<CellWord> cells(24, 0xAAAA);
      FillCells(cells.data() + offset, n, 0x1F41);
      for (std::size_t i = 0; i < cells.size(); ++i) {
        const bool inside = i >= offset && i < offset + n;
        ASSERT_EQ(cells[i], inside ? 0x1F41 : 0xAAAA)
            << "offset " << offset << " n " << n << " cell " << i;
      }
    }
  }
}

TEST(ConsoleTest, MoveCursorOutsideTheWindowIsIgnored) {
  FakeConsole f;
  Console& c = f.console;
  c.SetWindow(1, 1, 80, 24);
  c.MoveCursor(5, 6);
  // Each pair lies outside the 80 by 24 window. Row 25 exists on the screen but not in the window,
  // so it must be refused too.
  for (auto [x, y] : {std::pair{0, 1}, {1, 0}, {81, 1}, {1, 25}, {256, 256}, {-1, 3}}) {
    c.MoveCursor(x, y);
    EXPECT_EQ(c.CursorColumn(), 5);
    EXPECT_EQ(c.CursorRow(), 6);
  }
  c.MoveCursor(80, 24);
  EXPECT_EQ(c.CursorColumn(), 80);
  EXPECT_EQ(c.CursorRow(), 24);
}

TEST(ConsoleTest, ForegroundAboveFifteenSetsBlinkAndKeepsLowBits) {
  struct Case {
    std::uint8_t before;
    int colour;
    std::uint8_t after;
  };
  // The low four bits of the colour replace the foreground, and blink is set or cleared by whether
  // the colour is above 15. Colour 25 is 16 + 9, so 30h becomes B9h: blink, background 3,
  // foreground 9. Colour 7 on B9h gives 37h, with blink gone again.
  for (const Case& k : {Case{0x30, 25, 0xB9}, Case{0x30, 15, 0x3F}, Case{0xB9, 7, 0x37},
                        Case{0x07, 0, 0x00}, Case{0x0F, 255, 0x8F}, Case{0x70, 16, 0xF0}}) {
    FakeConsole f;
    f.console.SetTextAttr(k.before);
    f.console.SetForeground(k.colour);
    EXPECT_EQ(f.console.TextAttr(), k.after) << "colour " << k.colour;
  }
  FakeConsole f;
  f.console.SetTextAttr(0x8F);
  // 11 mod 8 is 3, so 8Fh becomes BFh.
  f.console.SetBackground(11);  // mod 8, blink and foreground kept
  EXPECT_EQ(f.console.TextAttr(), 0xBF);
}

TEST(ConsoleTest, WriteHandlesControlCodesAndShowsTheRestAsGlyphs) {
  FakeConsole f;
  Console& c = f.console;
  c.SetTextAttr(0x1E);
  c.MoveCursor(1, 2);
  // ESC and tab take one cell each like letters, which leaves the cursor at column 5. The
  // backspace below then lands on the tab at column 4.
  c.Write("ab\x1b\t");
  EXPECT_EQ(f.RowText(2).substr(0, 4), "ab\x1b\t");
  EXPECT_EQ(f.AttrAt(3, 2), 0x1E);
  c.Write(8);  // back one, erasing nothing
  EXPECT_EQ(c.CursorColumn(), 4);
  EXPECT_EQ(f.CharAt(4, 2), '\t');
  c.Write(10);  // down, same column
  EXPECT_EQ(c.CursorColumn(), 4);
  EXPECT_EQ(c.CursorRow(), 3);
  c.Write(13);
  EXPECT_EQ(c.CursorColumn(), 1);
  c.Write(8);  // at the left edge: stays
  EXPECT_EQ(c.CursorColumn(), 1);
  // The bell reaches the display but draws nothing and does not move the cursor, so the cell at
  // column 1 is still blank until the NUL is written there.
  c.Write(7);
  EXPECT_EQ(f.display.bells, 1);
  EXPECT_EQ(f.CharAt(1, 3), ' ');
  c.Write(std::uint8_t{0});
  EXPECT_EQ(f.CharAt(1, 3), 0);
}

TEST(ConsoleTest, WritingTheLastColumnOfAOneRowWindowScrollsIt) {
  // The status line case: a one-row window blanks itself as soon as its last
  // column is written, and writing goes on at its left edge.
  FakeConsole f;
  Console& c = f.console;
  c.MoveCursor(1, 24);
  c.Write("above");
  c.SetWindow(1, 25, 80, 25);
  // A background other than the default lets the checks below see that the blanked row takes the
  // current attribute.
  c.SetBackground(3);
  c.MoveCursor(78, 1);
  // x, y and z fill columns 78 to 80. Writing z scrolls the only row away, so the '!' lands at
  // column 1 of a blank row and the cursor ends at column 2.
  c.Write("xyz!");
  EXPECT_EQ(f.RowText(25), "!" + std::string(79, ' '));
  EXPECT_EQ(f.AttrAt(1, 25), c.TextAttr());
  EXPECT_EQ(f.AttrAt(80, 25), c.TextAttr());
  EXPECT_EQ(c.CursorColumn(), 2);
  EXPECT_EQ(f.RowText(24).substr(0, 5), "above");  // outside the window: untouched
}

TEST(ConsoleTest, LineFeedAtTheBottomScrollsOnlyTheWindow) {
  FakeConsole f;
  Console& c = f.console;
  // Marks each row with its own letter, A on row 1 to Y on row 25, so a scroll can be read from
  // the first column.
  for (int r = 1; r <= 25; ++r) {
    c.MoveCursor(1, r);
    c.Write(static_cast<std::uint8_t>('A' + r - 1));
  }
  c.SetWindow(1, 1, 80, 24);
  c.SetTextAttr(0x40);
  c.MoveCursor(3, 24);
  // The window's 24 rows move up by one: B reaches row 1 and X row 23. The new row 24 is blank in
  // the current attribute, and the column stays at 3.
  c.Write(10);
  EXPECT_EQ(f.CharAt(1, 1), 'B');
  EXPECT_EQ(f.CharAt(1, 23), 'X');
  EXPECT_EQ(f.CharAt(1, 24), ' ');
  EXPECT_EQ(f.AttrAt(1, 24), 0x40);
  EXPECT_EQ(f.CharAt(1, 25), 'Y');  // status row kept
  EXPECT_EQ(c.CursorColumn(), 3);
  EXPECT_EQ(c.CursorRow(), 24);
}

TEST(ConsoleTest, WrapAtTheRightEdgeOfANarrowWindow) {
  FakeConsole f;
  Console& c = f.console;
  c.SetWindow(10, 5, 12, 6);
  // The window is three columns by two rows. "abc" fills the first row and "def" the second; the f
  // in the last cell scrolls at once, so "abc" is lost, "def" moves up and g starts the new bottom
  // row.
  c.Write("abcdefg");
  EXPECT_EQ(f.RowText(5).substr(9, 3), "def");
  EXPECT_EQ(f.RowText(6).substr(9, 3), "g  ");
  EXPECT_EQ(f.CharAt(13, 5), ' ');
  EXPECT_EQ(c.CursorColumn(), 2);
  EXPECT_EQ(c.CursorRow(), 2);
}

TEST(ConsoleTest, EraseWindowAndEraseToLineEndStayInTheWindow) {
  FakeConsole f;
  Console& c = f.console;
  for (int r = 1; r <= 25; ++r) {
    c.MoveCursor(1, r);
    // Filling row 25 to its last column scrolls the whole screen once, which leaves that row
    // blank. Rows 3 and 4, the ones checked below, hold '#' all the same.
    c.Write(std::string(80, '#'));
  }
  c.SetWindow(5, 3, 10, 4);
  c.SetTextAttr(0x17);
  // Window position 3,2 is screen column 7 on row 4. The erase therefore clears columns 7 to 10
  // and must leave column 11, just outside the window, alone.
  c.MoveCursor(3, 2);
  c.EraseToLineEnd();
  EXPECT_EQ(f.RowText(4).substr(3, 9), "###    ##");
  EXPECT_EQ(c.CursorColumn(), 3);
  c.EraseWindow();
  EXPECT_EQ(f.RowText(3).substr(3, 8), "#      #");
  EXPECT_EQ(f.AttrAt(5, 3), 0x17);
  EXPECT_EQ(c.CursorColumn(), 1);
  EXPECT_EQ(c.CursorRow(), 1);
}

TEST(ConsoleTest, PauseFlushesThroughTheWaitHooksFirst) {
  FakeConsole f;
  std::vector<std::string> order;
  // The handle must be kept in a variable: the hook is removed as soon as its handle is destroyed.
  const ConsoleHook hook = f.console.AddWaitHook([&] { order.push_back("hook"); });
  f.console.PauseMs(70000);  // more than 16 bits
  EXPECT_EQ(order.size(), 1u);
  EXPECT_EQ(f.display.refreshes, 1);
  ASSERT_EQ(f.clock.sleeps.size(), 1u);
  EXPECT_EQ(f.clock.sleeps[0], 70000u);
}

TEST(ConsoleTest, AWaitHookRunsWhileItsHandleLives) {
  FakeConsole f;
  std::string ran;
  ConsoleHook a = f.console.AddWaitHook([&] { ran += "a"; });
  ConsoleHook b = f.console.AddWaitHook([&] { ran += "b"; });
  f.console.BeforeWait();
  EXPECT_EQ(ran, "ab");
  a.Reset();
  f.console.BeforeWait();
  EXPECT_EQ(ran, "abb");
  {
    // A moved handle takes the hook with it; the emptied one removes nothing.
    const ConsoleHook moved = std::move(b);
    b.Reset();
    f.console.BeforeWait();
    EXPECT_EQ(ran, "abbb");
  }
  f.console.BeforeWait();
  EXPECT_EQ(ran, "abbb");
  // One refresh for each of the four waits, including the last, when no hook was left.
  EXPECT_EQ(f.display.refreshes, 4);
}

TEST(ConsoleTest, PausesWatchTheNewestHangUpWatchUntilItsHandleGoes) {
  testing::FakeConsole fc;
  Console& console = fc.console;
  testing::WatchingClock& clock = fc.clock;
  std::string called;
  // The fake clock calls the function it is given during each watched sleep, so the text in called
  // shows whose watch each pause used.
  ConsoleHook first = console.WatchForHangUp(5, [&] { called += "5"; });
  console.PauseMs(1);
  ConsoleHook second = console.WatchForHangUp(7, [&] { called += "7"; });
  console.PauseMs(2);
  first.Reset();  // replaced already: the newer watch stays
  console.PauseMs(3);
  second.Reset();
  console.PauseMs(4);
  // Only the newest watch counts, so resetting the replaced first handle changes nothing for the
  // third pause. Once the second handle is gone as well, the fourth pause sleeps without a watch;
  // the replaced one does not come back.
  EXPECT_EQ(clock.watched, (std::vector<int>{5, 7, 7}));
  EXPECT_EQ(called, "577");
  EXPECT_EQ(clock.sleeps, (std::vector<std::uint32_t>{1, 2, 3, 4}));
}

TEST(ConsoleTest, ToneAtOrBelowEighteenHertzDoesNothing) {
  FakeConsole f;
  f.console.ToneOn(18);
  EXPECT_TRUE(f.speaker.calls.empty());
  f.console.ToneOn(19);
  f.console.ToneOff();
  EXPECT_EQ(f.speaker.calls, (std::vector<std::string>{"on 19", "off"}));
}

TEST(ConsoleTest, CtrlBreakShowsCaretCAndEndsWith255) {
  FakeConsole f;
  f.keyboard.Type("abc");
  f.keyboard.break_pending = true;
  // The state is caught inside a wait hook because the program end cuts Write short. At that
  // moment ^C is on the screen, the 'x' is not, and the three typed keys have been thrown away.
  std::string seen_at_wait;
  const ConsoleHook hook = f.console.AddWaitHook([&] {
    seen_at_wait = "row1=[" + f.RowText(1).substr(0, 3) +
                   "] keys=" + std::to_string(f.keyboard.keys.size());
  });
  EXPECT_EQ(EndOf(f.end, [&] { f.console.Write('x'); }), (ProgramEnded{255, {}}));
  EXPECT_EQ(seen_at_wait, "row1=[^C ] keys=0");
}

TEST(ConsoleTest, BreakIsIgnoredWhenBreakCheckingIsOff) {
  FakeConsole f;
  f.console.SetBreakCheck(false);
  // The setting is passed on to the keyboard too. With it off, the pending break neither ends the
  // program nor costs the typed key.
  EXPECT_FALSE(f.keyboard.break_check);
  f.keyboard.break_pending = true;
  f.keyboard.Type("k");
  f.console.Write('x');
  EXPECT_EQ(f.console.GetKey(), 'k');
}

}  // namespace
}  // namespace mivo
