// The PC's text mode as pictures show it: the 16 colours of the VGA palette
// and the 8 x 16 glyphs in code page 437 order (made at build time from a
// Linux console font: row 0 at the top, bit 7 the leftmost pixel).
#pragma once

#include <array>
#include <cstdint>

namespace mivo {

constexpr int kCellWidth = 8;
constexpr int kCellHeight = 16;

// 0xRRGGBB by PC colour number; brown (6) is the VGA's AA5500, not dark yellow.
constexpr std::array<std::uint32_t, 16> kVgaPalette = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

extern const std::uint8_t kVgaFont[256][kCellHeight];

}  // namespace mivo
