// PNG through libpng's simplified writer: one palette index per pixel, the 16
// colours as the colour map.
#include "emulator/render_png.h"

#include <png.h>

#include <cstdint>
#include <stdexcept>
#include <vector>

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

  std::uint8_t colour_map[16 * 3];
  for (int i = 0; i < 16; ++i) {
    colour_map[i * 3] = static_cast<std::uint8_t>(kVgaPalette[i] >> 16);
    colour_map[i * 3 + 1] = static_cast<std::uint8_t>(kVgaPalette[i] >> 8);
    colour_map[i * 3 + 2] = static_cast<std::uint8_t>(kVgaPalette[i]);
  }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = PNG_FORMAT_RGB_COLORMAP;
  image.colormap_entries = 16;
  png_alloc_size_t size = 0;
  // Asked once for the size, then written into a buffer of that size.
  if (!png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, colour_map))
    throw std::runtime_error(std::string("PNG: ") + image.message);
  std::string out(size, '\0');
  if (!png_image_write_to_memory(&image, out.data(), &size, 0, pixels.data(), 0, colour_map))
    throw std::runtime_error(std::string("PNG: ") + image.message);
  out.resize(size);
  return out;
}

}  // namespace mivo
