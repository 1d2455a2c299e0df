// The page path's text runs: the bytes from 32 up at the start of a buffer,
// drawn into a row in one pass. Every such byte is text in Ground and a glyph
// to the console, so the run needs no table; the control bytes below 32 are
// left to the tables. Two builds of the same loop: SSE2, sixteen bytes at a
// time, on x86-64, and a portable one that gives the same cells and count.
#pragma once

#include <array>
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
        !glyph_rules::WrittenAsGlyph(static_cast<std::uint8_t>(c)))
      return false;
  return true;
}
static_assert(AllTextFrom32(), "a text run may hold every byte from 32 up");

// Draws the leading bytes of bytes[0..n) that are 32 or more into cells, each
// with the attribute in attr's high byte; returns how many. The bytes up to
// bytes[readable - 1] (readable >= n) may be read, never drawn.
inline std::size_t DrawPortable(const std::uint8_t* bytes, std::size_t n, std::size_t readable,
                                CellWord attr, CellWord* cells) {
  (void)readable;
  std::size_t k = 0;
  for (; k < n && bytes[k] >= 32; ++k) cells[k] = static_cast<CellWord>(attr | bytes[k]);
  return k;
}

#if defined(__SSE2__)
// The first run < 16 of the sixteen cells low and upper into out, the cells
// after them written back as they were: a mask of its length, not a branch.
inline void StoreFirstCells(__m128i* out, __m128i low, __m128i upper, std::size_t run) {
  // 0xFFFF in the first 16 lanes: loaded from lane 16 - k, the mask of k cells.
  static constexpr std::array<CellWord, 32> kLanes = {
      0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF,
      0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
  const __m128i mask_low =
      _mm_loadu_si128(reinterpret_cast<const __m128i*>(kLanes.data() + 16 - run));
  const __m128i mask_upper =
      _mm_loadu_si128(reinterpret_cast<const __m128i*>(kLanes.data() + 24 - run));
  const __m128i old_low = _mm_loadu_si128(out);
  const __m128i old_upper = _mm_loadu_si128(out + 1);
  _mm_storeu_si128(out,
                   _mm_or_si128(_mm_and_si128(mask_low, low), _mm_andnot_si128(mask_low, old_low)));
  _mm_storeu_si128(out + 1, _mm_or_si128(_mm_and_si128(mask_upper, upper),
                                         _mm_andnot_si128(mask_upper, old_upper)));
}

// Also reads cells[0..15] and writes back those past the run as they were
// (Screen::kSlack): the run's end is then no branch.
inline std::size_t DrawSse2(const std::uint8_t* bytes, std::size_t n, std::size_t readable,
                            CellWord attr, CellWord* cells) {
  const __m128i below_32 = _mm_set1_epi8(31);
  const __m128i high = _mm_set1_epi8(static_cast<char>(attr >> 8));
  for (std::size_t k = 0;; k += 16) {
    if (readable - k < 16) return k + DrawPortable(bytes + k, n - k, n - k, attr, cells + k);
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + k));
    // A byte is a control byte when max(byte, 31) is 31; the room's end
    // stops the run as a control byte would.
    unsigned stops =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(v, below_32), below_32)));
    if (n - k < 16) stops |= 0xFFFFu << (n - k);
    const __m128i low = _mm_unpacklo_epi8(v, high);
    const __m128i upper = _mm_unpackhi_epi8(v, high);
    __m128i* out = reinterpret_cast<__m128i*>(cells + k);
    if (stops == 0) {
      _mm_storeu_si128(out, low);
      _mm_storeu_si128(out + 1, upper);
      continue;
    }
    const auto run = static_cast<unsigned>(__builtin_ctz(stops));
    StoreFirstCells(out, low, upper, run);
    return k + run;
  }
}
#endif

// Draws all n bytes at bytes, each 32 or more (a run already measured);
// the bytes up to bytes[readable - 1] may be read. The SSE2 build also reads
// and writes back the 16 cells after the run as DrawSse2 does.
inline void DrawText(const std::uint8_t* bytes, std::size_t n, std::size_t readable, CellWord attr,
                     CellWord* cells) {
#if defined(__SSE2__)
  const __m128i high = _mm_set1_epi8(static_cast<char>(attr >> 8));
  std::size_t k = 0;
  for (; n - k >= 16; k += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + k));
    __m128i* out = reinterpret_cast<__m128i*>(cells + k);
    _mm_storeu_si128(out, _mm_unpacklo_epi8(v, high));
    _mm_storeu_si128(out + 1, _mm_unpackhi_epi8(v, high));
  }
  if (k == n) return;
  if (readable - k < 16) {
    DrawPortable(bytes + k, n - k, n - k, attr, cells + k);
    return;
  }
  // The last n - k < 16 cells, by the mask of their number.
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + k));
  StoreFirstCells(reinterpret_cast<__m128i*>(cells + k), _mm_unpacklo_epi8(v, high),
                  _mm_unpackhi_epi8(v, high), n - k);
#else
  DrawPortable(bytes, n, readable, attr, cells);
#endif
}

inline std::size_t Draw(const std::uint8_t* bytes, std::size_t n, std::size_t readable,
                        CellWord attr, CellWord* cells) {
#if defined(__SSE2__)
  return DrawSse2(bytes, n, readable, attr, cells);
#else
  return DrawPortable(bytes, n, readable, attr, cells);
#endif
}

}  // namespace mivo::text_run
