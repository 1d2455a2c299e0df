/*
 * Checks the picture decoder from file bytes to RGB pixels, with every input built in memory.
 * Small lossless files must give back exact colours, transparency must end up on black, and large
 * pictures must shrink to the size limits with their shape and corner colours kept. Oversized, cut
 * and foreign files must be refused with a message that names the cause. The tests share no state:
 * each makes its files with the picture helpers, decodes them into a fresh Picture and reads
 * single pixels back.
 */
#include "compose/picture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "support/picture_files.h"

namespace mivo::compose {
namespace {

using namespace mivo::testing;

// Packs one pixel as 0xRRGGBB. Rows follow each other without padding, three bytes to a pixel, so
// in a picture 4 wide the pixel (1, 2) starts at byte (2 * 4 + 1) * 3 = 27. x and y are not
// checked and must lie inside the picture.
std::uint32_t RgbAt(const Picture& picture, int x, int y) {
  const std::uint8_t* p = &picture.rgb[(static_cast<std::size_t>(y) * picture.width + x) * 3];
  return (static_cast<std::uint32_t>(p[0]) << 16) | (p[1] << 8) | p[2];
}

// Pseudo-random pixels that compress badly, so the files made from them are long enough to be cut
// in the middle of their pixel data. The seed is fixed, so each run gets the same picture.
Rgba Noise(int width, int height) {
  Rgba picture(width, height);
  std::uint32_t seed = 12345;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      // Unsigned arithmetic wraps at 32 bits by definition. The top 24 bits become the colour, as
      // the low bits of such a generator vary least.
      seed = seed * 1103515245 + 12345;
      picture.Set(x, y, seed >> 8);
    }
  return picture;
}

TEST(PictureTest, TheSixteenColoursComeBackExactFromEveryLosslessFormat) {
  const Rgba square = VgaSquare();
  const struct {
    const char* what;
    std::string file;
    PictureFormat format;
  } cases[] = {
      {"PNG", PngFile(square), PictureFormat::kPng},
      {"interlaced PNG", PngFile(square, true), PictureFormat::kPng},
      {"GIF", GifFile(square), PictureFormat::kGif},
      {"interlaced GIF", GifFile(square, true), PictureFormat::kGif},
      {"lossless WebP", WebpFile(square), PictureFormat::kWebp},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(PictureFormatOf(c.file), c.format);
    Picture picture;
    std::string error;
    ASSERT_TRUE(DecodePicture(c.file, picture, &error)) << error;
    // The size is asserted before any pixel is read, because RgbAt indexes by the width and would
    // run past a smaller buffer.
    ASSERT_EQ(picture.width, 4);
    ASSERT_EQ(picture.height, 4);
    EXPECT_EQ(picture.source_width, 4);
    EXPECT_EQ(picture.source_height, 4);
    // Colour k sits at column k % 4 of row k / 4: colour 6 is at (2, 1).
    for (int k = 0; k < 16; ++k) EXPECT_EQ(RgbAt(picture, k % 4, k / 4), kVga[k]) << k;
  }
}

TEST(PictureTest, TransparencyIsLaidOnBlack) {
  Rgba logo(4, 1);
  logo.Set(0, 0, 0xFF0000, 0x00);  // red, but wholly transparent
  // Half transparent white over black: 255 * 128 / 255 = 128, hence 808080 below.
  logo.Set(1, 0, 0xFFFFFF, 0x80);
  logo.Set(2, 0, 0x00FF00, 0xFF);
  logo.Set(3, 0, 0x0000FF, 0x00);
  for (const std::string& file : {PngFile(logo), WebpFile(logo)}) {
    Picture picture;
    // No error string is passed here: a null pointer is allowed for a caller that does not want
    // the reason.
    ASSERT_TRUE(DecodePicture(file, picture, nullptr));
    EXPECT_EQ(RgbAt(picture, 0, 0), 0x000000u);
    EXPECT_EQ(RgbAt(picture, 1, 0), 0x808080u);
    EXPECT_EQ(RgbAt(picture, 2, 0), 0x00FF00u);
    EXPECT_EQ(RgbAt(picture, 3, 0), 0x000000u);
  }
  Picture gif;
  ASSERT_TRUE(DecodePicture(GifFile(logo), gif, nullptr));  // no half transparency in GIF
  EXPECT_EQ(RgbAt(gif, 0, 0), 0x000000u);
  EXPECT_EQ(RgbAt(gif, 2, 0), 0x00FF00u);
  EXPECT_EQ(RgbAt(gif, 3, 0), 0x000000u);
}

TEST(PictureTest, LargePicturesComeSmallWithTheirShapeAndColours) {
  const struct {
    const char* what;
    std::string file;
    int width, height;
    int tolerance;  // per channel, for the lossy formats
  } cases[] = {
      {"JPEG, scaled as decoded", JpegFile(Gradient(2000, 1000)), 2000, 1000, 12},
      {"wide PNG", PngFile(Gradient(3000, 200)), 3000, 200, 2},
      {"very wide PNG", PngFile(Gradient(4000, 10)), 4000, 10, 64},  // 10 rows in 2
      {"very tall GIF", GifFile(Rgba(10, 4000)), 10, 4000, 0},
      {"interlaced PNG", PngFile(Gradient(900, 900), true), 900, 900, 2},
      {"lossy WebP, scaled as decoded", WebpFile(Gradient(1500, 1500), false), 1500, 1500, 12},
      {"1 x 1 JPEG", JpegFile(Rgba(1, 1)), 1, 1, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Picture picture;
    std::string error;
    ASSERT_TRUE(DecodePicture(c.file, picture, &error)) << error;
    EXPECT_EQ(picture.source_width, c.width);
    EXPECT_EQ(picture.source_height, c.height);
    // Both sides must be within the limits, and the check further down wants one side to reach its
    // limit unless the picture kept its own size. Together they rule out shrinking more than
    // needed.
    EXPECT_LE(picture.width, kMostPictureWidth);
    EXPECT_LE(picture.height, kMostPictureHeight);
    EXPECT_EQ(picture.rgb.size(), static_cast<std::size_t>(picture.width) * picture.height * 3);
    EXPECT_TRUE(picture.width == kMostPictureWidth || picture.height == kMostPictureHeight ||
                (picture.width == c.width && picture.height == c.height));
    // Its shape within a pixel's rounding (of the width: for a very tall one, many rows).
    EXPECT_NEAR(picture.width * static_cast<double>(c.height) / c.width, picture.height,
                std::max(1.0, static_cast<double>(c.height) / c.width));
    // The corners as they were (a gradient of red across and green down; or white).
    const auto near = [&](std::uint32_t got, std::uint32_t want) {
      for (int shift : {16, 8, 0})
        if (std::abs(static_cast<int>((got >> shift) & 0xFF) -
                     static_cast<int>((want >> shift) & 0xFF)) > c.tolerance + 8)
          return false;
      return true;
    };
    // The cases made from a plain Rgba are told apart by their widths alone, 10 and 1. A new
    // gradient case of either width would be compared with white.
    const bool white = c.width == 10 || c.width == 1;
    EXPECT_TRUE(near(RgbAt(picture, 0, 0), white ? 0xFFFFFF : 0x000040))
        << std::hex << RgbAt(picture, 0, 0);
    EXPECT_TRUE(
        near(RgbAt(picture, picture.width - 1, picture.height - 1), white ? 0xFFFFFF : 0xFFFF40))
        << std::hex << RgbAt(picture, picture.width - 1, picture.height - 1);
  }
}

TEST(PictureTest, OverSixteenMegapixelsIsRefusedFromItsHeader) {
  std::string webp = WebpFile(VgaSquare());
  const std::size_t vp8l = webp.find("VP8L");
  ASSERT_NE(vp8l, std::string::npos);
  // 14 bits of width - 1 and of height - 1 after the signature byte.
  webp[vp8l + 9] = static_cast<char>(0xFF);
  webp[vp8l + 10] = static_cast<char>(0xFF);
  webp[vp8l + 11] = static_cast<char>(0xFF);
  // The two sizes take 28 bits: three whole bytes and the low half of this one. The high half
  // holds other header fields and is kept. With all 28 bits set, each side reads 16383 + 1 =
  // 16384.
  webp[vp8l + 12] = static_cast<char>((webp[vp8l + 12] & 0xF0) | 0x0F);
  std::string gif = GifFile(VgaSquare());
  // The screen size follows the six-byte signature as two 16-bit numbers. The image inside is
  // still 4 x 4, so the refusal has to come from the screen size.
  gif[6] = gif[7] = gif[8] = gif[9] = static_cast<char>(0xFF);  // the screen: 65535 x 65535
  // The limit itself is allowed: 4000 x 4000 is 16,000,000 pixels and fails only for want of data,
  // while one more row makes 16,004,000 and is refused for its size.
  const struct {
    const char* what;
    std::string file;
    const char* said;
  } cases[] = {
      {"a PNG bomb", PngHeaderOnly(100000, 100000),
       "100000 x 100000 pixels, over the limit of 16 megapixels"},
      {"a PNG one row over", PngHeaderOnly(4000, 4001), "4000 x 4001 pixels"},
      {"a PNG of the most its header can say", PngHeaderOnly(0xFFFFFFFF, 0xFFFFFFFF),
       "4294967295 x 4294967295 pixels"},
      {"a PNG just within, then nothing", PngHeaderOnly(4000, 4000), "truncated PNG"},
      {"a 39 megapixel JPEG", WithJpegSize(JpegFile(Rgba(16, 16)), 7216, 5412),
       "7216 x 5412 pixels, over the limit"},
      {"a GIF's screen", gif, "65535 x 65535 pixels"},
      {"a WebP", webp, "16384 x 16384 pixels"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Picture picture;
    std::string error;
    EXPECT_FALSE(DecodePicture(c.file, picture, &error));
    EXPECT_NE(error.find(c.said), std::string::npos) << error;
  }
}

TEST(PictureTest, ATruncatedOrForeignFileIsRefusedWithItsReason) {
  const std::string jpeg = JpegFile(Noise(64, 64));
  const std::string png = PngFile(Noise(64, 64));
  const std::string gif = GifFile(VgaSquare());
  const std::string webp = WebpFile(Noise(64, 64), false);
  // Where a signature is known the message names the format, and text or an empty file gets the
  // general refusal. The GIF loses just its last eight bytes, as the 4 x 4 picture makes a very
  // short file.
  const struct {
    const char* what;
    std::string file;
    const char* said;
  } cases[] = {
      {"half a JPEG", jpeg.substr(0, jpeg.size() / 2), "truncated JPEG"},
      {"a JPEG's header alone", jpeg.substr(0, 200), "truncated JPEG"},
      {"half a PNG", png.substr(0, png.size() / 2), "truncated PNG"},
      {"half a GIF", gif.substr(0, gif.size() - 8), "truncated GIF"},
      {"half a WebP", webp.substr(0, webp.size() / 2), "truncated WebP"},
      {"a GIF's signature alone", "GIF89a", "GIF"},
      {"text", "# news\n", "not a PNG, JPEG, GIF or WebP picture"},
      {"nothing", "", "not a PNG, JPEG, GIF or WebP picture"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Picture picture;
    std::string error;
    EXPECT_FALSE(DecodePicture(c.file, picture, &error));
    EXPECT_NE(error.find(c.said), std::string::npos) << error;
  }
}

}  // namespace
}  // namespace mivo::compose
