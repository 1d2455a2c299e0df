/*
 * Scrolls, fills and edits character cells on the console's screen. Rectangle operations pass
 * through ToScreen, which turns window-relative bytes into screen positions; the scrolls then move
 * rows and blank those left free. The single-cell operations take screen positions directly.
 * Blanks and new characters take the console's current TextAttr, so that must be set beforehand.
 */
#include "emulator/screen_access.h"

#include <algorithm>

namespace mivo {

bool ScreenAccess::ToScreen(std::uint8_t left, std::uint8_t top, std::uint8_t right,
                            std::uint8_t bottom, Rect& out) const {
  // Window-relative to screen positions, then the bottom-right corner is cut
  // at the window's edges. A top-left corner outside the window would reach
  // cells the caller does not own, so such a rectangle is left alone.
  const int ox = console_.WindowLeft() - 1;
  const int oy = console_.WindowTop() - 1;
  // Sums wrap as bytes: with a window starting at column 11, left = 250 becomes 260, then 4, which
  // lies before the window and is refused below.
  out.left = (left + ox) & 0xFF;
  out.top = (top + oy) & 0xFF;
  out.right = std::min((right + ox) & 0xFF, console_.WindowRight());
  out.bottom = std::min((bottom + oy) & 0xFF, console_.WindowBottom());
  if (out.left < console_.WindowLeft() || out.top < console_.WindowTop()) return false;
  return out.left <= out.right && out.top <= out.bottom;
}

void ScreenAccess::BlankRows(const Rect& r, int from_row, int to_row) {
  console_.GetScreen().Fill(r.left, from_row, r.right, to_row, MakeCell(' ', console_.TextAttr()));
}

// Copies directly between row buffers, turning 1-based columns into offsets. Scrolls pass two
// different rows, so source and target do not overlap.
void ScreenAccess::CopyRow(const Rect& r, int from_row, int to_row) {
  Screen& s = console_.GetScreen();
  if (!s.OnScreen(r.right, std::max(from_row, to_row))) {  // a grid resized behind our back
    for (int c = r.left; c <= r.right; ++c) s.SetCell(c, to_row, s.Cell(c, from_row));
    return;
  }
  std::copy_n(s.RowCells(from_row) + (r.left - 1), r.right - r.left + 1,
              s.RowCells(to_row) + (r.left - 1));
}

bool ScreenAccess::WholeRows(const Rect& r) const {
  const Screen& s = console_.GetScreen();
  return r.left == 1 && r.right == s.Columns() && r.bottom <= s.Rows();
}

// When this returns true, lines is at least 1 and less than the height, which both scrolls rely
// on.
bool ScreenAccess::RowsToScroll(std::uint8_t left, std::uint8_t top, std::uint8_t right,
                                std::uint8_t bottom, std::uint8_t lines, Rect& r) {
  if (!ToScreen(left, top, right, bottom, r)) return false;
  const int height = r.bottom - r.top + 1;
  if (lines == 0 || lines >= height) {
    BlankRows(r, r.top, r.bottom);
    return false;
  }
  return true;
}

// Copies from the top down so that each row is read before it is overwritten. For rows 5 to 10 and
// lines = 2, row 7 goes to 5 and finally 10 to 8, then rows 9 and 10 are blanked.
void ScreenAccess::ScrollUp(std::uint8_t left, std::uint8_t top, std::uint8_t right,
                            std::uint8_t bottom, std::uint8_t lines) {
  Rect r;
  if (!RowsToScroll(left, top, right, bottom, lines, r)) return;
  if (WholeRows(r))
    console_.GetScreen().RotateRowsUp(r.top, r.bottom, lines);
  else
    for (int row = r.top; row + lines <= r.bottom; ++row) CopyRow(r, row + lines, row);
  BlankRows(r, r.bottom - lines + 1, r.bottom);
}

// Runs from the bottom up for the same reason: with rows 5 to 10 and lines = 2, row 8 goes to 10
// first, and rows 5 and 6 end up blank.
void ScreenAccess::ScrollDown(std::uint8_t left, std::uint8_t top, std::uint8_t right,
                              std::uint8_t bottom, std::uint8_t lines) {
  Rect r;
  if (!RowsToScroll(left, top, right, bottom, lines, r)) return;
  if (WholeRows(r))
    console_.GetScreen().RotateRowsDown(r.top, r.bottom, lines);
  else
    for (int row = r.bottom; row - lines >= r.top; --row) CopyRow(r, row - lines, row);
  BlankRows(r, r.top, r.top + lines - 1);
}

void ScreenAccess::FillArea(std::uint8_t left, std::uint8_t top, std::uint8_t right,
                            std::uint8_t bottom, std::uint8_t ch) {
  Rect r;
  if (!ToScreen(left, top, right, bottom, r)) return;
  console_.GetScreen().Fill(r.left, r.top, r.right, r.bottom, MakeCell(ch, console_.TextAttr()));
}

CellWord ScreenAccess::ReadCell(std::uint8_t column, std::uint8_t row) const {
  return console_.GetScreen().Cell(column, row);
}

void ScreenAccess::WriteCell(std::uint8_t column, std::uint8_t row, CellWord cell) {
  console_.GetScreen().SetCell(column, row, cell);
}

// The row is checked against the screen, not the window's top and bottom. At the right edge
// nothing shifts and the cell is just blanked.
void ScreenAccess::DeleteChar(std::uint8_t column, std::uint8_t row) {
  const int right = console_.WindowRight();
  if (column < console_.WindowLeft() || column > right || !console_.GetScreen().OnScreen(column, row))
    return;
  for (int c = column; c < right; ++c) WriteCell(c, row, ReadCell(c + 1, row));
  WriteCell(right, row, MakeCell(' ', console_.TextAttr()));
}

// Shifts from the right edge backwards, so no cell is overwritten before it is copied; the cell at
// the edge is lost.
void ScreenAccess::InsertChar(std::uint8_t column, std::uint8_t row, std::uint8_t ch) {
  const int right = console_.WindowRight();
  if (column < console_.WindowLeft() || column > right || !console_.GetScreen().OnScreen(column, row))
    return;
  for (int c = right; c > column; --c) WriteCell(c, row, ReadCell(c - 1, row));
  WriteCell(column, row, MakeCell(ch, console_.TextAttr()));
}

void ScreenAccess::DetectDisplay(std::uint8_t reported_columns, std::uint8_t rows_byte) {
  int columns = reported_columns;
  // The cast wraps a rows byte of 255 to 0, which then becomes 25.
  int rows = static_cast<std::uint8_t>(rows_byte + 1);
  if (rows < 8) rows = 25;
  if (columns < 40) columns = 80;
  // Sizes out of range fall back to 80 or 25 rather than the nearest limit: 200 columns give 80,
  // not 132.
  if (columns > 132) columns = 80;
  if (rows > 66) rows = 25;
  console_.Resize(columns, rows);
}

}  // namespace mivo
