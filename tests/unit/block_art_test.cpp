/*
 * Checks how pictures become rows of coloured text cells. Each picture is encoded in memory,
 * decoded, fitted to a room in cells and drawn, and the resulting glyphs and attributes are
 * examined. The colour checks go through one helper that reduces a cell to its single visible
 * colour, so they hold whichever glyph the drawing picked for it.
 */
#include "compose/block_art.h"

#include <gtest/gtest.h>

#include <set>

#include "support/picture_files.h"

namespace mivo::compose {
namespace {

using namespace mivo::testing;

Picture Decoded(const std::string& file) {
  Picture picture;
  std::string error;
  // EXPECT rather than ASSERT, since ASSERT cannot be used in a function that returns a value;
  // after a failed decode the test goes on with whatever the picture holds.
  EXPECT_TRUE(DecodePicture(file, picture, &error)) << error;
  return picture;
}

// The one colour a cell shows, or -1 when it shows two.
int PureColour(const ArtCell& cell) {
  const int fg = cell.attribute & 0x0F, bg = cell.attribute >> 4;
  // A blank shows only the background and a full block only the foreground. Half blocks and shades
  // show both, so they count as pure only when the two are equal: 0xDF with attribute 0x44 gives
  // 4, with 0x4F gives -1.
  switch (cell.glyph) {
    case 0x20: return bg;
    case 0xDB: return fg;
    case 0xDF:
    case 0xDC:
    case 0xDD:
    case 0xDE:
    case 0xB0:
    case 0xB1:
    case 0xB2: return fg == bg ? fg : -1;
  }
  return -1;
}

TEST(BlockArtTest, CellsFitTheRoomKeepingTheShapeOfCellsTwiceAsTallAsWide) {
  const struct {
    int width, height, most_columns, most_rows, columns, rows;
  } cases[] = {
      {4, 4, 79, 10, 20, 10},       {4, 4, 79, 21, 42, 21},    {1, 1, 79, 10, 20, 10},
      {1600, 1000, 79, 21, 67, 21}, {4000, 10, 79, 10, 79, 1}, {10, 4000, 79, 10, 1, 10},
      {640, 480, 40, 21, 40, 15},   {4, 4, 3, 10, 3, 2},       {0, 0, 0, 0, 1, 1},
  };
  // 1600 x 1000 in 21 rows gives 21 * 2 * 1.6 = 67.2, so 67 columns. Neither count drops below 1,
  // even for a picture of no size.
  for (const auto& c : cases) {
    int columns = 0, rows = 0;
    FitCells(c.width, c.height, c.most_columns, c.most_rows, columns, rows);
    EXPECT_EQ(columns, c.columns) << c.width << " x " << c.height;
    EXPECT_EQ(rows, c.rows) << c.width << " x " << c.height;
  }
}

TEST(BlockArtTest, TheSixteenColoursAreThemselvesOnTheirOwnCells) {
  const Picture square = Decoded(PngFile(VgaSquare()));
  // Two cells a pixel: every cell one pure colour.
  const BlockArt exact = DrawBlockArt(square, 8, 4);
  for (int k = 0; k < 16; ++k)
    for (int half = 0; half < 2; ++half)
      EXPECT_EQ(PureColour(exact.At((k % 4) * 2 + half, k / 4)), k) << "colour " << k;
  // Ten rows, as a picture in running text: the cell amid each pixel.
  const BlockArt large = DrawBlockArt(square, 20, 10);
  // Each pixel is 2.5 rows high, so rows 2 and 7 straddle two pixels; these four rows each lie
  // wholly inside one.
  static constexpr int kMiddleRow[] = {1, 3, 6, 8};
  for (int k = 0; k < 16; ++k)
    EXPECT_EQ(PureColour(large.At((k % 4) * 5 + 2, kMiddleRow[k / 4])), k) << "colour " << k;
}

TEST(BlockArtTest, EveryCellIsAnAllowedGlyphOnABackgroundOfTheEight) {
  Rgba logo(40, 40);
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 40; ++x) {
      const bool inside = x >= 10 && x < 30 && y >= 10 && y < 30;
      // The transparent pixels carry magenta, which would show up in the corner if alpha were
      // ignored.
      logo.Set(x, y, inside ? 0xFFFFFF : 0xFF00FF, inside ? 0xFF : 0x00);
    }
  const struct {
    const char* what;
    Picture picture;
    int most_columns, most_rows;
  } cases[] = {
      {"the 16 colours", Decoded(PngFile(VgaSquare())), 79, 21},
      {"a gradient", Decoded(JpegFile(Gradient(300, 200))), 79, 10},
      {"a logo on transparency", Decoded(PngFile(logo)), 40, 10},
      {"very tall", Decoded(PngFile(Gradient(8, 3000))), 79, 21},
      {"very wide", Decoded(GifFile(Rgba(3000, 8))), 79, 10},
      {"1 x 1", Decoded(WebpFile(Rgba(1, 1))), 79, 10},
  };
  const std::set<int> allowed = {0x20, 0xDF, 0xDC, 0xDB, 0xDD, 0xDE, 0xB0, 0xB1, 0xB2};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    int columns = 0, rows = 0;
    FitCells(c.picture.source_width, c.picture.source_height, c.most_columns, c.most_rows, columns,
             rows);
    const BlockArt art = DrawBlockArt(c.picture, columns, rows);
    ASSERT_EQ(art.cells.size(), static_cast<std::size_t>(columns) * rows);
    std::set<int> colours;
    for (const ArtCell& cell : art.cells) {
      EXPECT_TRUE(allowed.count(cell.glyph)) << std::hex << int{cell.glyph};
      // Below 0x80 the background is 0 to 7, so a pure bright colour such as 15 can only come from
      // a full block.
      EXPECT_LT(cell.attribute, 0x80) << std::hex << int{cell.attribute};
      colours.insert(cell.attribute);
    }
    if (std::string_view(c.what) == "a gradient") {
      EXPECT_GT(colours.size(), 4u);
    }
    if (std::string_view(c.what) == "a logo on transparency") {
      EXPECT_EQ(PureColour(art.At(0, 0)), 0) << "the transparent corner is black";
      EXPECT_EQ(PureColour(art.At(columns / 2, rows / 2)), 15) << "the logo is white";
    }
    if (std::string_view(c.what) == "1 x 1") {
      for (const ArtCell& cell : art.cells) EXPECT_EQ(PureColour(cell), 15);
    }
  }
}

}  // namespace
}  // namespace mivo::compose
