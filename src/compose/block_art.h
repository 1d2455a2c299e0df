// A picture as the door's cells, by libchafa: the blank, the half blocks
// (upper, lower, left, right), the full block and the three shades only,
// 16 foregrounds on the 8 backgrounds the door shows without blink, so the
// picture looks the same on every screen that shows the page.
#pragma once

#include <cstdint>
#include <vector>

#include "compose/picture.h"

namespace mivo::compose {

struct ArtCell {
  std::uint8_t glyph = ' ';       // CP437
  std::uint8_t attribute = 0x00;  // PC attribute: background 0 to 7
};

struct BlockArt {
  int columns = 0;
  int rows = 0;
  std::vector<ArtCell> cells;  // row by row
  const ArtCell& At(int column, int row) const {
    return cells[static_cast<std::size_t>(row) * columns + column];
  }
};

// The most cells (columns, rows) a picture of width x height pixels takes
// within most_columns x most_rows, its aspect ratio kept for cells twice as
// tall as wide; at least one of each.
void FitCells(int width, int height, int most_columns, int most_rows, int& columns, int& rows);

// The picture drawn on columns x rows cells (both at least 1).
BlockArt DrawBlockArt(const Picture& picture, int columns, int rows);

}  // namespace mivo::compose
