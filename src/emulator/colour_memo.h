// The combined effect of whole colour strings (the parameters of ESC [ ... m)
// met before, so that a page's few dozen or hundred strings are parsed once
// each. Kept by the bytes of the string, up to thirteen of them, in a table of
// sixteen bytes a string: the key, and the effect in the two bytes the key
// leaves free. Only strings without reverse (7) have an effect to keep. SSE2
// only: without it every string is parsed, with the same result.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "emulator/sgr.h"

namespace mivo {

#if defined(__SSE2__)
class ColourMemo {
 public:
  // Bytes that KeyOf reads.
  static constexpr std::size_t kReadable = 16;

  // The parameter bytes at the start of a colour string, read as one key.
  struct Key {
    __m128i bytes;  // the parameter bytes, zero after them
    int length;     // parameter bytes, 0..13; p[length] is 'm'
    unsigned slot;
  };

  ColourMemo() {
    for (__m128i& e : entries_) e = _mm_set1_epi8(-1);  // no string's key
  }

  // The key of the colour string of length parameter bytes at p, 16 bytes
  // readable there; false when it is longer than a key holds.
  static bool KeyOf(const std::uint8_t* p, int length, Key& key) {
    // Thirteen bytes hold at most seven separators: within ten parameters.
    if (length > kLongest) return false;
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    static constexpr std::array<std::uint8_t, 32> kFirst = {
        0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    key.bytes = _mm_and_si128(
        v, _mm_loadu_si128(reinterpret_cast<const __m128i*>(kFirst.data() + 16 - length)));
    key.length = length;
    const auto low = static_cast<std::uint64_t>(_mm_cvtsi128_si64(key.bytes));
    const auto high = static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(key.bytes, key.bytes)));
    // One multiply on the way to the slot: a string's bytes past the eighth
    // (few have them) are folded in by a rotation.
    key.slot = static_cast<unsigned>(((low ^ std::rotl(high, 29)) * 0x9E3779B97F4A7C15ull) >>
                                     (64 - kSlotBits));
    return true;
  }

  // The effect of a string met before as keep | set << 8, or -1: an int,
  // which stays in a register where a small struct may go to the stack
  // and come back by a wider load than it left by.
  int Find(const Key& key) const {
    const __m128i e = entries_[key.slot];
    if ((_mm_movemask_epi8(_mm_cmpeq_epi8(e, key.bytes)) & kKeyBytes) != kKeyBytes) return -1;
    return _mm_extract_epi16(e, 7);
  }

  void Remember(const Key& key, SgrEffect effect) {
    entries_[key.slot] = _mm_insert_epi16(key.bytes, effect.keep | (effect.set << 8), 7);
  }

 private:
  static constexpr int kLongest = 13;
  static constexpr int kKeyBytes = (1 << 14) - 1;
  // 1,024 slots (16 KiB): a page of a hundred-odd strings seldom has two
  // frequent ones in one slot, which at 512 cost art a few per cent.
  static constexpr int kSlotBits = 10;
  __m128i entries_[1u << kSlotBits];
};
#endif

}  // namespace mivo
