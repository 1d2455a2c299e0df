// The emulator's byte classes that code outside it must agree with (the
// caller's UTF-8 translation): which bytes a music string holds, and which
// bytes Ground draws.
#pragma once

#include <cstdint>

namespace mivo::glyph_rules {

constexpr std::uint8_t Upper(std::uint8_t c) {
  return c >= 'a' && c <= 'z' ? static_cast<std::uint8_t>(c - 32) : c;
}

// MusicCharSet, tested after conversion to upper case; M is not a member.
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

// Every byte that Ground draws: all but TAB, ESC, FF, ^Y and ^V.
constexpr bool IsGroundText(std::uint8_t c) {
  return c >= 32 || (c != 9 && c != 27 && c != 12 && c != 25 && c != 22);
}

}  // namespace mivo::glyph_rules
