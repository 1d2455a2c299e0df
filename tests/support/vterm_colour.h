// A libvterm cell's colour as the PC's colour number, for the tests that
// compare an independent terminal with the emulator.
#pragma once

#include <vterm.h>

namespace mivo::testing {

// A terminal colour (0-15, bold making 0-7 bright) as the PC's (red and blue
// bits swapped); a default colour as default_colour.
inline int PcColour(const VTermColor& c, bool bold, int default_colour) {
  if (!VTERM_COLOR_IS_INDEXED(&c)) return default_colour;
  int ansi = c.indexed.idx;
  if (bold && ansi < 8) ansi += 8;
  const int base = ansi & 7;
  return (ansi & 8) | ((base & 1) << 2) | (base & 2) | ((base & 4) >> 2);
}

}  // namespace mivo::testing
