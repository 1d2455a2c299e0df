// Small pictures made in memory for compose's tests and fuzz seeds, by the
// libraries' own encoders: PNG (plain or interlaced), JPEG, GIF, WebP.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>
#include <webp/encode.h>

namespace mivo::testing {

// RGBA pixels, rows top down.
struct Rgba {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;
  // The cast comes first so that the byte count is worked out in std::size_t, not int. A new
  // picture is opaque white, each byte 0xFF.
  Rgba(int w, int h) : width(w), height(h), pixels(static_cast<std::size_t>(w) * h * 4, 0xFF) {}
  // Points at the pixel's R, G, B and A bytes with no range check, so x must lie in 0 to width - 1
  // and y in 0 to height - 1. In a 4 x 4 picture (1, 2) is at (2 * 4 + 1) * 4 = 36.
  std::uint8_t* At(int x, int y) { return &pixels[(static_cast<std::size_t>(y) * width + x) * 4]; }
  void Set(int x, int y, std::uint32_t rgb, std::uint8_t alpha = 0xFF) {
    std::uint8_t* p = At(x, y);
    p[0] = static_cast<std::uint8_t>(rgb >> 16);
    p[1] = static_cast<std::uint8_t>(rgb >> 8);
    p[2] = static_cast<std::uint8_t>(rgb);
    p[3] = alpha;
  }
};

// The VGA palette in PC order (1 blue, 4 red, 6 brown).
inline constexpr std::uint32_t kVga[16] = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

// 4 x 4: colour k at (k % 4, k / 4).
inline Rgba VgaSquare() {
  Rgba picture(4, 4);
  for (int k = 0; k < 16; ++k) picture.Set(k % 4, k / 4, kVga[k]);
  return picture;
}

// Red rises from left to right and green from top to bottom over a fixed blue: at width 5, x = 2
// gives a red of 2 * 255 / 4 = 127. The std::max keeps a side of one pixel from dividing by zero;
// its channel stays 0.
inline Rgba Gradient(int width, int height) {
  Rgba picture(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      picture.Set(x, y,
                  (static_cast<std::uint32_t>(x * 255 / std::max(1, width - 1)) << 16) |
                      (static_cast<std::uint32_t>(y * 255 / std::max(1, height - 1)) << 8) | 0x40);
  return picture;
}

inline std::string PngFile(const Rgba& picture, bool interlaced = false) {
  std::string out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports an error by jumping back here, where the structs are freed and the caller gets
  // an empty string.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return "";
  }
  png_set_write_fn(
      png, &out,
      [](png_structp p, png_bytep data, std::size_t n) {
        static_cast<std::string*>(png_get_io_ptr(p))->append(reinterpret_cast<char*>(data), n);
      },
      nullptr);
  png_set_IHDR(png, info, static_cast<png_uint_32>(picture.width),
               static_cast<png_uint_32>(picture.height), 8, PNG_COLOR_TYPE_RGB_ALPHA,
               interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  // libpng takes one pointer per row, and these point straight into picture.pixels, so rows and
  // picture must stay as they are until png_write_png returns.
  std::vector<png_bytep> rows;
  for (int y = 0; y < picture.height; ++y)
    rows.push_back(
        const_cast<png_bytep>(&picture.pixels[static_cast<std::size_t>(y) * picture.width * 4]));
  png_set_rows(png, info, rows.data());
  // Given whole rows, libpng makes the seven Adam7 passes itself, so interlacing needs no other
  // row order here.
  png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

// The CRC that closes a PNG chunk, worked out bit by bit, low bit first. 0 - (crc & 1) is all ones
// or zero, so the polynomial is mixed in just when the bit shifted out is 1. Empty input gives 0.
inline std::uint32_t Crc32(std::string_view bytes) {
  std::uint32_t crc = 0xFFFFFFFF;
  for (char c : bytes) {
    // Without the cast a signed char such as 0x89 would widen to 0xFFFFFF89 and disturb the upper
    // bits.
    crc ^= static_cast<std::uint8_t>(c);
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320 & (0 - (crc & 1)));
  }
  return ~crc;
}

// A PNG that declares width x height and holds no pixel data at all.
inline std::string PngHeaderOnly(std::uint32_t width, std::uint32_t height) {
  std::string chunk = "IHDR";
  for (std::uint32_t v : {width, height})
    for (int shift = 24; shift >= 0; shift -= 8) chunk.push_back(static_cast<char>(v >> shift));
  chunk += std::string("\x08\x02\x00\x00\x00", 5);  // 8-bit RGB
  const std::uint32_t crc = Crc32(chunk);
  std::string out = "\x89PNG\r\n\x1A\n";
  // The length counts the 4 + 4 + 5 = 13 (0x0D) data bytes and not the type, while the CRC covers
  // type and data but not the length. The explicit sizes keep the zero bytes of the literals.
  out += std::string("\x00\x00\x00\x0D", 4) + chunk;
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>(crc >> shift));
  return out;
}

inline std::string JpegFile(const Rgba& picture, int quality = 95) {
  jpeg_compress_struct info;
  jpeg_error_mgr errors;
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  // With a null buffer libjpeg allocates the memory and leaves it to this function to free. buffer
  // and size are final after jpeg_finish_compress, so the copy waits until then.
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = static_cast<JDIMENSION>(picture.width);
  info.image_height = static_cast<JDIMENSION>(picture.height);
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, quality, TRUE);
  jpeg_start_compress(&info, TRUE);
  std::vector<std::uint8_t> row(static_cast<std::size_t>(picture.width) * 3);
  while (info.next_scanline < info.image_height) {
    const std::uint8_t* p =
        &picture.pixels[static_cast<std::size_t>(info.next_scanline) * picture.width * 4];
    for (int x = 0; x < picture.width; ++x)
      std::memcpy(&row[static_cast<std::size_t>(x) * 3], p + x * 4, 3);
    JSAMPROW line = row.data();
    jpeg_write_scanlines(&info, &line, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  std::string out(reinterpret_cast<char*>(buffer), size);
  std::free(buffer);
  return out;
}

// A JPEG's frame header made to declare another size (nothing else changed).
inline std::string WithJpegSize(std::string jpeg, std::uint16_t width, std::uint16_t height) {
  // Starts after the two-byte start marker and steps from segment to segment. The big-endian
  // length counts itself but not the marker, so a segment of length 16 at 2 leads to 2 + 2 + 16 =
  // 20. The bound keeps at + 8 inside the string.
  for (std::size_t at = 2; at + 9 < jpeg.size();) {
    const auto marker = static_cast<std::uint8_t>(jpeg[at + 1]);
    const std::size_t length =
        (static_cast<std::uint8_t>(jpeg[at + 2]) << 8) | static_cast<std::uint8_t>(jpeg[at + 3]);
    // Baseline (C0) and progressive (C2) frame headers hold the sample precision at at + 4, then
    // the height before the width. If neither is found, the bytes come back unchanged.
    if (marker == 0xC0 || marker == 0xC2) {
      jpeg[at + 5] = static_cast<char>(height >> 8);
      jpeg[at + 6] = static_cast<char>(height);
      jpeg[at + 7] = static_cast<char>(width >> 8);
      jpeg[at + 8] = static_cast<char>(width);
      break;
    }
    at += 2 + length;
  }
  return jpeg;
}

// A GIF of at most 256 colours: each pixel's colour is put in the table;
// alpha 0 becomes the transparent index.
inline std::string GifFile(const Rgba& picture, bool interlaced = false) {
  std::vector<GifColorType> colours;
  std::vector<GifPixelType> indices;
  int transparent = -1;
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      const std::uint8_t* p =
          &picture.pixels[(static_cast<std::size_t>(y) * picture.width + x) * 4];
      if (p[3] == 0) {
        if (transparent < 0) {
          transparent = static_cast<int>(colours.size());
          colours.push_back(GifColorType{0, 0, 0});
        }
        indices.push_back(static_cast<GifPixelType>(transparent));
        continue;
      }
      // The search passes over the transparent entry, which is stored as black: with that entry at
      // index 0, an opaque black pixel gets an index of its own instead of vanishing.
      std::size_t k = 0;
      while (k < colours.size() && (static_cast<int>(k) == transparent || colours[k].Red != p[0] ||
                                    colours[k].Green != p[1] || colours[k].Blue != p[2]))
        ++k;
      if (k == colours.size()) colours.push_back(GifColorType{p[0], p[1], p[2]});
      indices.push_back(static_cast<GifPixelType>(k));
    }
  }
  // A GIF colour table has a power of two entries, so 5 colours are padded with black to 8.
  int size = 2;
  while (size < static_cast<int>(colours.size())) size *= 2;
  colours.resize(static_cast<std::size_t>(size), GifColorType{0, 0, 0});
  std::string out;
  int error = 0;
  GifFileType* gif = EGifOpen(
      &out,
      [](GifFileType* g, const GifByteType* data, int n) {
        static_cast<std::string*>(g->UserData)
            ->append(reinterpret_cast<const char*>(data), static_cast<std::size_t>(n));
        return n;
      },
      &error);
  ColorMapObject* map = GifMakeMapObject(size, colours.data());
  // The transparent index needs GIF89a, and the version must be set before EGifPutScreenDesc
  // writes the header.
  EGifSetGifVersion(gif, true);
  EGifPutScreenDesc(gif, picture.width, picture.height, 8, 0, map);
  // A graphics control extension applies to the image after it, so it must come before the image
  // descriptor.
  if (transparent >= 0) {
    GraphicsControlBlock control{};
    control.TransparentColor = transparent;
    GifByteType extension[4];
    const std::size_t length = EGifGCBToExtension(&control, extension);
    EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), extension);
  }
  EGifPutImageDesc(gif, 0, 0, picture.width, picture.height, interlaced, nullptr);
  const auto put = [&](int y) {
    EGifPutLine(gif, &indices[static_cast<std::size_t>(y) * picture.width], picture.width);
  };
  if (interlaced) {
    // The interlaced flag only marks the image; the rows must be fed in pass order. At height 8
    // that is 0, 4, 2, 6, 1, 3, 5, 7.
    static constexpr int kFirst[] = {0, 4, 2, 1}, kStep[] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass)
      for (int y = kFirst[pass]; y < picture.height; y += kStep[pass]) put(y);
  } else {
    for (int y = 0; y < picture.height; ++y) put(y);
  }
  EGifCloseFile(gif, &error);
  GifFreeMapObject(map);
  return out;
}

// The lossless encoder's defaults may change the colour under pixels of alpha 0, so compare such
// pixels by alpha alone. The buffer belongs to libwebp and goes back through WebPFree.
inline std::string WebpFile(const Rgba& picture, bool lossless = true) {
  std::uint8_t* data = nullptr;
  const std::size_t size = lossless
                               ? WebPEncodeLosslessRGBA(picture.pixels.data(), picture.width,
                                                        picture.height, picture.width * 4, &data)
                               : WebPEncodeRGBA(picture.pixels.data(), picture.width,
                                                picture.height, picture.width * 4, 90, &data);
  std::string out(reinterpret_cast<char*>(data), size);
  WebPFree(data);
  return out;
}

}  // namespace mivo::testing
