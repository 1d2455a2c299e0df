// The pieces of setup's screen: a screen fill, a framed box with a drop
// shadow, and a one-line input field. Positions are 1-based (column, row) on
// the console's window, which setup never narrows.
#pragma once

#include <cstdint>

#include "base/counted_string.h"
#include "console/console.h"

namespace mivo {

// Every cell of the grid gets ch in attribute 7; colours and cursor stay.
void FillScreen(Console& console, std::uint8_t ch);

// Frame from (x, y) to (x + w, y + h) in white, shadow two columns right and
// one row down in black, interior blank in the caller's background. Cells off
// the window are skipped. Leaves the foreground black.
void DrawShadowBox(Console& console, std::int16_t x, std::int16_t y, std::int16_t w,
                   std::int16_t h);

// Lets the sysop edit text in a field of width + 1 cells at (column, row),
// starting from initial, until Enter. Only printable characters are taken
// (extended keys and control codes are skipped), at most width of them;
// Backspace removes the last one. A longer initial text is kept whole and
// shown by its tail end. Uses the console's current colours.
void EditField(Console& console, CountedString& text, std::uint8_t column, std::uint8_t row,
               std::uint8_t width, CountedString initial);

}  // namespace mivo
