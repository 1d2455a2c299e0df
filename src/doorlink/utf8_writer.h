// The caller's copy of the door's output in UTF-8. Utf8Writer sends every
// byte the door draws as a glyph as the UTF-8 of its CP437 glyph, and every
// other byte unchanged; it reads the events of the grammar the emulator
// parses by, in the emulator's own pass over the door's output
// (OutputChannel), so the caller sees what the sysop's mirror shows.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "console/console.h"
#include "emulator/glyph_rules.h"
#include "emulator/syntax.h"

namespace mivo {

// Every code's glyph as UTF-8: its bytes and, in the byte that the least
// significant three leave, its length, so that a glyph is stored as one
// word (four bytes) before the writer moves on by the length.
const std::uint32_t* Utf8GlyphTable();
// The same layout for a caller who reads code page 437: every code itself,
// but those the caller's terminal would act on (BEL, BS, TAB, LF, FF, CR,
// ESC), blanks. Used where a glyph must be drawn, not where a control byte
// goes on as it is.
const std::uint32_t* Cp437GlyphTable();

// The caller's copy of the stream in UTF-8, written from the syntax layer's
// events (emulator/syntax.h): the bytes Ground draws as glyphs as their
// UTF-8, every other byte (escape sequences, music strings, AVATAR commands,
// the console's BEL, BS, LF and CR, TAB and FF) unchanged. out must have room
// for MaxWireBytes of the bytes fed.
class Utf8Writer : public syntax::IgnoreEvents {
 public:
  // Room the wire bytes of n door bytes may take: a glyph is at most three
  // bytes, and past the end lie a run's last eight glyphs, stored four bytes
  // each, or sixteen bytes of a sequence.
  static constexpr std::size_t MaxWireBytes(std::size_t n) { return 3 * n + 32; }

  explicit Utf8Writer(std::uint8_t* out) : glyphs_(Utf8GlyphTable()), o_(out) {}
  // The same with another table of glyphs (Cp437GlyphTable: the bytes as
  // they are).
  Utf8Writer(std::uint8_t* out, const std::uint32_t* glyphs) : glyphs_(glyphs), o_(out) {}
  std::uint8_t* End() const { return o_; }
  void Rewind(std::uint8_t* out) { o_ = out; }

  // Bytes the pass is over may be read up to end: a short sequence is then
  // copied as sixteen bytes, with no branch on its length.
  void ReadableTo(const std::uint8_t* end) {
    readable_end_ = reinterpret_cast<std::uintptr_t>(end);
  }

  MIVO_INLINE void Text(const std::uint8_t* p, std::size_t n, std::size_t readable) {
    std::uint8_t* o = o_;
    // The table in a register: a store through o could alias the member.
    const std::uint32_t* const glyphs = glyphs_;
    // Plain ASCII eight bytes at a time, copied whole; anything else each
    // byte its glyph. The last one to eight glyphs, where eight bytes may be
    // read, are stored as eight whatever the run's length, so that no
    // loop's end is guessed (art's runs are a few cells each).
    std::size_t i = 0;
    for (; n - i > 8; i += 8) {
      std::uint64_t x;
      std::memcpy(&x, p + i, sizeof x);
      if (AllAscii8(x)) {
        std::memcpy(o, &x, sizeof x);
        o += 8;
        continue;
      }
      o = PutGlyphs8(glyphs, p + i, o);
    }
    if (readable - i >= 8) [[likely]] {
      o_ = PutUpTo8(glyphs, p + i, n - i, o);
      return;
    }
    for (; i < n; ++i) o = PutGlyph(glyphs, p[i], o);
    o_ = o;
  }
  // The same for the run at the start of p[0..n), found as it is written:
  // one pass. Returns its length.
  MIVO_INLINE std::size_t TextRun(const std::uint8_t* p, std::size_t n) {
    std::uint8_t* o = o_;
    // The table in a register: a store through o could alias the member.
    const std::uint32_t* const glyphs = glyphs_;
    std::size_t i = 0;
    for (; n - i >= 8; i += 8) {
      std::uint64_t x;
      std::memcpy(&x, p + i, sizeof x);
      if (AllAscii8(x)) {
        std::memcpy(o, &x, sizeof x);
        o += 8;
        continue;
      }
      // The first byte below 32 is flagged exactly (a borrow only reaches
      // the bytes after it).
      const std::uint64_t below_32 = (x - kOnes * 32) & ~x & (kOnes * 0x80);
      if (std::endian::native != std::endian::little && below_32 != 0) break;
      if (below_32 != 0) {
        const auto end = static_cast<std::size_t>(std::countr_zero(below_32) / 8);
        for (std::size_t k = 0; k < end; ++k) o = PutGlyph(glyphs, p[i + k], o);
        o_ = o;
        return i + end;
      }
      o = PutGlyphs8(glyphs, p + i, o);
    }
    for (; i < n && p[i] >= 32; ++i) o = PutGlyph(glyphs, p[i], o);
    o_ = o;
    return i;
  }
  MIVO_INLINE void Control(std::uint8_t c) {
    if (glyph_rules::ControlAsGlyph(c))
      o_ = PutGlyph(c, o_);
    else
      *o_++ = c;
  }
  MIVO_INLINE void Sequence(const std::uint8_t* p, std::size_t n) {
    std::uint8_t* o = o_;
    o_ += n;
    // Most sequences are a few bytes: sixteen copied whole where they may be
    // read, else in two overlapping words, not by a call.
    if (n <= 16 && readable_end_ >= reinterpret_cast<std::uintptr_t>(p) + 16) [[likely]] {
      std::memcpy(o, p, 16);
    } else if (n >= 8 && n <= 16) {
      std::uint64_t head, tail;
      std::memcpy(&head, p, 8);
      std::memcpy(&tail, p + n - 8, 8);
      std::memcpy(o, &head, 8);
      std::memcpy(o + n - 8, &tail, 8);
    } else if (n >= 4 && n < 8) {
      std::uint32_t head, tail;
      std::memcpy(&head, p, 4);
      std::memcpy(&tail, p + n - 4, 4);
      std::memcpy(o, &head, 4);
      std::memcpy(o + n - 4, &tail, 4);
    } else if (n > 0 && n < 4) {
      o[0] = p[0];
      o[n / 2] = p[n / 2];
      o[n - 1] = p[n - 1];
    } else {
      std::memcpy(o, p, n);
    }
  }

 protected:
  static constexpr std::uint64_t kOnes = 0x0101010101010101;
  static constexpr int kSizeShift = std::endian::native == std::endian::little ? 24 : 0;
  // Eight bytes from 32 to 126, whose glyphs are the bytes themselves (127
  // is the house). Once no top bit is set, a byte below 32 borrows into its
  // own top bit, as none below it borrows first, and 127 carries into its own.
  static bool AllAscii8(std::uint64_t x) {
    return ((x | (x - kOnes * 32) | (x + kOnes)) & (kOnes * 0x80)) == 0;
  }
  // One glyph at o, stored as four bytes: those past its length are scratch.
  MIVO_INLINE std::uint8_t* PutGlyph(std::uint8_t code, std::uint8_t* o) const {
    return PutGlyph(glyphs_, code, o);
  }
  MIVO_INLINE static std::uint8_t* PutGlyph(const std::uint32_t* glyphs, std::uint8_t code,
                                            std::uint8_t* o) {
    const std::uint32_t g = glyphs[code];
    std::memcpy(o, &g, sizeof g);
    return o + ((g >> kSizeShift) & 0xFF);
  }
  // Eight glyphs, written out: the compiler leaves a loop of them rolled.
  MIVO_INLINE static std::uint8_t* PutGlyphs8(const std::uint32_t* glyphs, const std::uint8_t* p,
                                              std::uint8_t* o) {
    o = PutGlyph(glyphs, p[0], o);
    o = PutGlyph(glyphs, p[1], o);
    o = PutGlyph(glyphs, p[2], o);
    o = PutGlyph(glyphs, p[3], o);
    o = PutGlyph(glyphs, p[4], o);
    o = PutGlyph(glyphs, p[5], o);
    o = PutGlyph(glyphs, p[6], o);
    return PutGlyph(glyphs, p[7], o);
  }
  // The glyphs of p[0..n), 1 <= n <= 8, with eight bytes readable at p:
  // eight stored one after the other, those past the n-th scratch past the
  // end, which is where the n-th ends: looked up, not a compare per glyph
  // (which becomes a branch) nor a mask per glyph (6% more instructions on
  // dense art).
  MIVO_INLINE static std::uint8_t* PutUpTo8(const std::uint32_t* glyphs, const std::uint8_t* p,
                                            std::size_t n, std::uint8_t* o) {
    std::uint8_t* at[9];
    at[0] = o;
#pragma GCC unroll 8
    for (std::size_t k = 0; k < 8; ++k) {
      const std::uint32_t g = glyphs[p[k]];
      std::memcpy(at[k], &g, sizeof g);
      at[k + 1] = at[k] + ((g >> kSizeShift) & 0xFF);
    }
    return at[n];
  }

  const std::uint32_t* glyphs_;
  std::uint8_t* o_;
  std::uintptr_t readable_end_ = 0;  // none: no byte past a sequence is read
};

}  // namespace mivo
