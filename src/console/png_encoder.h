// PNG bytes of a paletted picture, by the platform's own encoder: libpng,
// loaded when the first picture is written (posix/), or the Windows Imaging
// Component (win32/).
#pragma once

#include <cstdint>
#include <string>

namespace mivo {

struct IndexedPicture {
  int width = 0;
  int height = 0;
  const std::uint8_t* pixels = nullptr;    // one palette index a pixel, rows top down
  const std::uint32_t* palette = nullptr;  // 0xRRGGBB
  int colours = 0;
};

// The PNG, or std::runtime_error("PNG: reason") when the encoder fails; the
// decoded pixels are the palette's colours whichever encoder made it.
std::string EncodePng(const IndexedPicture& picture);

}  // namespace mivo
