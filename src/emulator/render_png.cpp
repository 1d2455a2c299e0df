// The window as palette indices, one a pixel, the 16 colours as the palette;
// the platform's encoder makes the PNG of them.
#include "emulator/render_png.h"

#include <cstdint>
#include <vector>

#include "console/png_encoder.h"
#include "emulator/vga.h"

namespace mivo {

namespace {

constexpr int kColumns = 80;

}  // namespace

std::string WindowPng(const Screen& screen, int rows) {
  const int width = kColumns * kCellWidth;
  const int height = rows * kCellHeight;
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height);
  for (int row = 1; row <= rows; ++row) {
    for (int col = 1; col <= kColumns; ++col) {
      const CellWord cell = screen.Cell(col, row);
      const std::uint8_t attr = CellAttr(cell);
      // Bit 7 is blink, so the background has only the eight dark colours.
      const std::uint8_t fg = attr & 0x0F;
      const std::uint8_t bg = (attr >> 4) & 0x07;
      const std::uint8_t* glyph = kVgaFont[CellChar(cell)];
      for (int y = 0; y < kCellHeight; ++y) {
        std::uint8_t* line = &pixels[static_cast<std::size_t>((row - 1) * kCellHeight + y) * width +
                                     (col - 1) * kCellWidth];
        for (int x = 0; x < kCellWidth; ++x) line[x] = (glyph[y] & (0x80 >> x)) ? fg : bg;
      }
    }
  }
  return EncodePng(IndexedPicture{width, height, pixels.data(), kVgaPalette.data(),
                                  static_cast<int>(kVgaPalette.size())});
}

}  // namespace mivo
