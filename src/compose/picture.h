// A picture's bytes (PNG, JPEG, GIF's first frame, WebP) decoded small
// enough for block art: its size is read first and a picture over
// kMostPicturePixels refused before anything is decoded, JPEG and WebP are
// decoded scaled down by their own libraries, PNG and GIF row by row into a
// box-filtered picture of at most kMostPictureWidth x kMostPictureHeight.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace mivo::compose {

// The most pixels a picture may declare or decode to: 16 megapixels.
inline constexpr long long kMostPicturePixels = 16'000'000;
// What block art can use at most: 79 columns of 8 pixels, 21 rows of 16.
inline constexpr int kMostPictureWidth = 79 * 8;
inline constexpr int kMostPictureHeight = 21 * 16;

enum class PictureFormat { kNone, kPng, kJpeg, kGif, kWebp };

// Told by the first bytes, as a file's own kind is.
PictureFormat PictureFormatOf(std::string_view bytes);

struct Picture {
  int width = 0;  // the pixels below
  int height = 0;
  std::vector<std::uint8_t> rgb;  // RGB8, rows top down; transparency laid on black
  int source_width = 0;           // as the file declares it: its aspect ratio
  int source_height = 0;
};

// bytes decoded into out; false and *error (one line: "not a picture",
// "truncated JPEG", "40000 x 1000 pixels, over the limit of 16 megapixels").
bool DecodePicture(std::string_view bytes, Picture& out, std::string* error);

}  // namespace mivo::compose
