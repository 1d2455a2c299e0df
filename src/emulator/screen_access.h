// The screen operations the emulator needs beyond the console's: rectangle
// scrolls and fills, cell access, character insert and delete, the visible
// cursor, and display detection. All are bounds-checked against the grid and
// the console's window.
#pragma once

#include <cstdint>

#include "console/console.h"

namespace mivo {

class ScreenAccess {
 public:
  explicit ScreenAccess(Console& console) : console_(console) {}

  // Window-relative rectangles, cut at the window's bottom and right edges.
  // A rectangle that is empty after that, or whose top-left corner lies
  // outside the window, changes nothing. lines = 0, or at least the height,
  // blanks the rectangle in TextAttr.
  void ScrollUp(std::uint8_t left, std::uint8_t top, std::uint8_t right, std::uint8_t bottom,
                std::uint8_t lines);
  void ScrollDown(std::uint8_t left, std::uint8_t top, std::uint8_t right, std::uint8_t bottom,
                  std::uint8_t lines);
  void FillArea(std::uint8_t left, std::uint8_t top, std::uint8_t right, std::uint8_t bottom,
                std::uint8_t ch);

  // Screen positions. Off-screen reads give 0, off-screen writes do nothing.
  CellWord ReadCell(std::uint8_t column, std::uint8_t row) const;
  void WriteCell(std::uint8_t column, std::uint8_t row, CellWord cell);
  // Within the row, up to the window's right edge; never beyond it.
  void InsertChar(std::uint8_t column, std::uint8_t row, std::uint8_t ch);
  void DeleteChar(std::uint8_t column, std::uint8_t row);

  // Sets the grid's size from what the platform reports (columns, and the
  // rows byte: rows minus one), kept within 40..132 x 8..66.
  void DetectDisplay(std::uint8_t reported_columns = 80, std::uint8_t rows_byte = 24);
  int ScreenColumns() const { return console_.GetScreen().Columns(); }
  int ScreenRows() const { return console_.GetScreen().Rows(); }

  struct Rect {
    int left, top, right, bottom;  // screen positions, inclusive
  };
  // The cells a window-relative rectangle of the operations above covers;
  // false when it covers none (empty, or starting outside the window).
  bool ToScreen(std::uint8_t left, std::uint8_t top, std::uint8_t right, std::uint8_t bottom,
                Rect& out) const;

 private:
  void BlankRows(const Rect& r, int from_row, int to_row);
  // The rectangle's columns of one row copied into another.
  void CopyRow(const Rect& r, int from_row, int to_row);
  // True when the rectangle spans the screen's rows from edge to edge.
  bool WholeRows(const Rect& r) const;
  // A scroll's rectangle on the screen, r; false when nothing is left to
  // move: off the window, or blanked whole (lines 0 or its height or more).
  bool RowsToScroll(std::uint8_t left, std::uint8_t top, std::uint8_t right, std::uint8_t bottom,
                    std::uint8_t lines, Rect& r);

  Console& console_;
};

}  // namespace mivo
