// Where runs of bytes end, found many bytes at a time (SSE2 where the
// machine has it): the text runs of Ground (bytes from 32 up) and a CSI's
// parameters (digits and separators), for the syntax layer, which checks
// that these classes are its tables' own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The run finders here, and the syntax layer's event loop with the handlers
// it calls, are inlined into one function per consumer, so that a
// consumer's state can live in registers.
#if defined(__GNUC__)
#define MIVO_INLINE inline __attribute__((always_inline))
#else
#define MIVO_INLINE inline
#endif

namespace mivo::syntax {

// The bytes of a text run, and of a CSI's parameters.
constexpr bool IsTextRunByte(std::uint8_t c) { return c >= 32; }
constexpr bool IsParamRunByte(std::uint8_t c) { return (c >= '0' && c <= '9') || c == ';'; }

// The length of the run at the start of bytes[0..n) of the bytes for which
// in_run holds; in_run16 gives the same for sixteen bytes as a bit mask.
template <class InRun16, class InRun>
MIVO_INLINE std::size_t LeadingRun(const std::uint8_t* bytes, std::size_t n, InRun16 in_run16,
                                   InRun in_run) {
  std::size_t k = 0;
#if defined(__SSE2__)
  for (; n - k >= 16; k += 16) {
    const unsigned run = in_run16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + k)));
    if (run != 0xFFFF) return k + static_cast<unsigned>(__builtin_ctz(~run));
  }
#else
  (void)in_run16;
#endif
  while (k < n && in_run(bytes[k])) ++k;
  return k;
}

// The run of parameter bytes (digits and separators).
MIVO_INLINE std::size_t ParamRunLength(const std::uint8_t* bytes, std::size_t n) {
  return LeadingRun(
      bytes, n,
#if defined(__SSE2__)
      [](__m128i v) {
        const __m128i nine = _mm_set1_epi8(9);
        const __m128i digit =
            _mm_cmpeq_epi8(_mm_max_epu8(_mm_sub_epi8(v, _mm_set1_epi8('0')), nine), nine);
        const __m128i separator = _mm_cmpeq_epi8(v, _mm_set1_epi8(';'));
        return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(digit, separator)));
      },
#else
      0,
#endif
      IsParamRunByte);
}

// The run of text: bytes from 32 up.
MIVO_INLINE std::size_t TextRunLength(const std::uint8_t* bytes, std::size_t n) {
  return LeadingRun(
      bytes, n,
#if defined(__SSE2__)
      [](__m128i v) {
        // A byte is below 32 when max(byte, 31) is 31.
        const __m128i below_32 = _mm_set1_epi8(31);
        return ~static_cast<unsigned>(
                   _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(v, below_32), below_32))) &
               0xFFFF;
      },
#else
      0,
#endif
      IsTextRunByte);
}

#if defined(__SSE2__)
// Where the runs end, for up to 64 bytes at once: bit k of ctl is set when
// byte k is below 32 (a text run stops there), bit k of other when it is no
// digit or separator (a CSI's parameters stop there). Found before they are
// needed, so that the next event's start is a shift and a count of zeros
// away, not a scan that the one before must finish first.
struct StopMasks {
  // The first byte the masks describe; at first none, so that they are
  // found only when a run needs them.
  std::size_t at = ~std::size_t{0} - 64;
  std::uint64_t ctl = 0;
  std::uint64_t other = 0;

  // The masks for bytes[at..at+64); past n every byte stops both runs.
  MIVO_INLINE void Find(const std::uint8_t* bytes, std::size_t n, std::size_t from) {
    at = from;
    const std::uint8_t* p = bytes + from;
    alignas(16) std::uint8_t padded[64];
    if (n - from < 64) {
      std::memset(padded, 0, sizeof padded);
      std::memcpy(padded, p, n - from);
      p = padded;
    }
    const __m128i below_32 = _mm_set1_epi8(31);
    const __m128i nine = _mm_set1_epi8(9);
    const __m128i zero_digit = _mm_set1_epi8('0');
    const __m128i separator = _mm_set1_epi8(';');
    std::uint64_t c = 0, o = 0;
    for (int k = 0; k < 4; ++k) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
      const auto low = static_cast<unsigned>(
          _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(v, below_32), below_32)));
      const __m128i digit = _mm_cmpeq_epi8(_mm_max_epu8(_mm_sub_epi8(v, zero_digit), nine), nine);
      const auto param = static_cast<unsigned>(
          _mm_movemask_epi8(_mm_or_si128(digit, _mm_cmpeq_epi8(v, separator))));
      c |= static_cast<std::uint64_t>(low) << (16 * k);
      o |= static_cast<std::uint64_t>(param) << (16 * k);
    }
    ctl = c;
    other = ~o;
  }

  // The first byte from i on whose bit is set in mask (ctl or other), i < n.
  template <std::uint64_t StopMasks::*Mask>
  MIVO_INLINE std::size_t End(const std::uint8_t* bytes, std::size_t n, std::size_t i) {
    for (;;) {
      const std::size_t offset = i - at;
      if (offset < 64) {
        const std::uint64_t left = this->*Mask >> offset;
        if (left != 0) return i + static_cast<std::size_t>(__builtin_ctzll(left));
        i = at + 64;
        if (i >= n) return n;
      }
      Find(bytes, n, i);
    }
  }
};
#endif

}  // namespace mivo::syntax
