// The emulator's byte classes that code outside it must agree with (the
// caller's copy): which bytes a music string holds, which bytes Ground draws
// and which of them are drawn as glyphs. The parser, the emulator and the
// caller's copy decide by these same functions.
#pragma once

#include <cstdint>

#include "console/console.h"

namespace mivo::glyph_rules {

// The control bytes the emulator's tables name.
constexpr std::uint8_t kTab = 9;
constexpr std::uint8_t kLineFeed = 10;
constexpr std::uint8_t kFormFeed = 12;
constexpr std::uint8_t kReturn = 13;
constexpr std::uint8_t kCtrlN = 14;
constexpr std::uint8_t kCtrlV = 22;
constexpr std::uint8_t kCtrlY = 25;
constexpr std::uint8_t kEsc = 27;

// The bytes a music string is made of, tested after conversion to upper
// case; M is not one of them (it ends the string).
constexpr bool InMusicCharSet(std::uint8_t c) {
  switch (c) {
    case ' ': case '#': case '+': case '-': case '.':
    case '0': case '1': case '2': case '3': case '4':
    case '5': case '6': case '7': case '8': case '9':
    case '<': case '>':
    case 'A': case 'B': case 'C': case 'D': case 'E': case 'F': case 'G':
    case 'L': case 'N': case 'O': case 'P': case 'S': case 'T':
      return true;
    default:
      return false;
  }
}

// The rows of Ground's table, and the row each byte takes: the one place
// that decides what Ground draws as text. Every byte from 32 up is text; of
// the control bytes, five have rows of their own.
enum class GroundRow : std::uint8_t { kTab, kEscape, kFormFeed, kRepeat, kAvatar, kText };

constexpr GroundRow GroundRowOf(std::uint8_t c) {
  if (c >= 32) return GroundRow::kText;
  switch (c) {
    case kTab: return GroundRow::kTab;
    case kEsc: return GroundRow::kEscape;
    case kFormFeed: return GroundRow::kFormFeed;
    case kCtrlY: return GroundRow::kRepeat;
    case kCtrlV: return GroundRow::kAvatar;
    default: return GroundRow::kText;  // NUL and the other control bytes included
  }
}

// Every byte that Ground draws: all but TAB, ESC, FF, ^Y and ^V.
constexpr bool IsGroundText(std::uint8_t c) { return GroundRowOf(c) == GroundRow::kText; }

// A byte the console writes (a ^Y repeat, an AVATAR pattern, a cell) is its
// glyph unless the console acts on it: BEL, BS, LF and CR.
constexpr bool WrittenAsGlyph(std::uint8_t c) { return Console::IsGlyph(c); }

// A control byte Ground hands on (one that opens nothing) is its glyph
// unless the emulator acts on it (Ground's rows for TAB and FF) or the
// console does.
inline constexpr std::uint32_t kControlGlyphs = [] {
  std::uint32_t glyphs = 0;
  for (int c = 0; c < 32; ++c) {
    const GroundRow row = GroundRowOf(static_cast<std::uint8_t>(c));
    if (row != GroundRow::kTab && row != GroundRow::kFormFeed &&
        WrittenAsGlyph(static_cast<std::uint8_t>(c)))
      glyphs |= std::uint32_t{1} << c;
  }
  return glyphs;
}();
constexpr bool ControlAsGlyph(std::uint8_t c) { return c >= 32 || ((kControlGlyphs >> c) & 1) != 0; }

}  // namespace mivo::glyph_rules
