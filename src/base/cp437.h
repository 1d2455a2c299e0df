// Code page 437 as Unicode: every byte is a glyph, as on a PC's text screen.
// 0 shows as a blank, the control codes as their PC symbols.
#pragma once

#include <cstdint>
#include <string_view>

namespace mivo {

char32_t Cp437ToUnicode(std::uint8_t code);
// The same glyph as UTF-8 (one to three bytes, never empty).
std::string_view Cp437ToUtf8(std::uint8_t code);
// The code whose glyph is u, for typed text: ASCII and the control codes as
// they are, the other glyphs of the table; -1 when code page 437 has none.
int UnicodeToCp437(char32_t u);

// PC colour numbers (bit 0 blue, 1 green, 2 red, 3 bright) to ANSI/curses
// colour numbers (bit 0 red, 1 green, 2 blue, 3 bright).
constexpr int PcToAnsiColour(int pc) {
  return (pc & 8) | ((pc & 1) << 2) | (pc & 2) | ((pc & 4) >> 2);
}
// Back again: the swap of red and blue is its own inverse.
constexpr int AnsiToPcColour(int ansi) { return PcToAnsiColour(ansi); }

}  // namespace mivo
