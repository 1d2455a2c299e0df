// The page path's text runs: the bytes from 32 up at the start of a buffer,
// drawn into a row in one pass. Every such byte is text in Ground and a glyph
// to the console, so the run needs no table; the control bytes below 32 are
// left to the tables. Two builds of the same loop: SSE2, sixteen bytes at a
// time, on x86-64, and a portable one that gives the same cells and count.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "console/console.h"
#include "emulator/glyph_rules.h"

namespace mivo::text_run {

constexpr bool AllTextFrom32() {
  for (int c = 32; c < 256; ++c)
    if (!glyph_rules::IsGroundText(static_cast<std::uint8_t>(c)) ||
        !Console::IsGlyph(static_cast<std::uint8_t>(c)))
      return false;
  return true;
}
static_assert(AllTextFrom32(), "a text run may hold every byte from 32 up");

// Draws the leading bytes of bytes[0..n) that are 32 or more into cells, each
// with the attribute in attr's high byte; returns how many.
inline std::size_t DrawPortable(const std::uint8_t* bytes, std::size_t n, CellWord attr,
                                CellWord* cells) {
  std::size_t k = 0;
  for (; k < n && bytes[k] >= 32; ++k) cells[k] = static_cast<CellWord>(attr | bytes[k]);
  return k;
}

#if defined(__SSE2__)
inline std::size_t DrawSse2(const std::uint8_t* bytes, std::size_t n, CellWord attr,
                            CellWord* cells) {
  const __m128i below_32 = _mm_set1_epi8(31);
  const __m128i high = _mm_set1_epi8(static_cast<char>(attr >> 8));
  std::size_t k = 0;
  for (; k + 16 <= n; k += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + k));
    // A byte is a control byte when max(byte, 31) is 31.
    const int controls = _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(v, below_32), below_32));
    if (controls != 0) return k + DrawPortable(bytes + k, static_cast<std::size_t>(__builtin_ctz(controls)), attr, cells + k);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(cells + k), _mm_unpacklo_epi8(v, high));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(cells + k + 8), _mm_unpackhi_epi8(v, high));
  }
  return k + DrawPortable(bytes + k, n - k, attr, cells + k);
}
#endif

inline std::size_t Draw(const std::uint8_t* bytes, std::size_t n, CellWord attr, CellWord* cells) {
#if defined(__SSE2__)
  return DrawSse2(bytes, n, attr, cells);
#else
  return DrawPortable(bytes, n, attr, cells);
#endif
}

}  // namespace mivo::text_run
