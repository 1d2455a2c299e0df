// An independent terminal for the end-to-end tests: libvterm, 80 x 24,
// UTF-8, fed standard input; prints each row as 80 tokens CODEPOINT,FG,BG,BLINK
// (hex code point, the PC's colour numbers, a default colour as white on
// black, bold making colours 0-7 bright).
#include <vterm.h>

#include <cstdio>
#include <vector>

#include "support/vterm_colour.h"

using mivo::testing::PcColour;

int main() {
  VTerm* vt = vterm_new(24, 80);
  vterm_set_utf8(vt, 1);
  VTermScreen* screen = vterm_obtain_screen(vt);
  vterm_screen_reset(screen, 1);
  std::vector<char> buffer(1 << 16);
  for (std::size_t n; (n = std::fread(buffer.data(), 1, buffer.size(), stdin)) > 0;)
    vterm_input_write(vt, buffer.data(), n);
  for (int row = 0; row < 24; ++row) {
    for (int column = 0; column < 80; ++column) {
      VTermScreenCell cell{};
      vterm_screen_get_cell(screen, VTermPos{row, column}, &cell);
      std::printf("%s%X,%d,%d,%d", column == 0 ? "" : " ", cell.chars[0] == 0 ? 0x20 : cell.chars[0],
                  PcColour(cell.fg, cell.attrs.bold != 0, 7), PcColour(cell.bg, false, 0),
                  cell.attrs.blink != 0 ? 1 : 0);
    }
    std::printf("\n");
  }
  vterm_free(vt);
  return 0;
}
