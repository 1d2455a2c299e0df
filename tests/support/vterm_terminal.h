// An 80 x 24 libvterm terminal as the caller's, and the comparison of its
// screen with the emulator's, cell by cell: for the tests that show what an
// independent terminal draws of the caller's copy.
#pragma once

#include <gtest/gtest.h>
#include <vterm.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "base/cp437.h"
#include "support/emulator_rig.h"
#include "support/vterm_colour.h"

namespace mivo::testing {

class VtermTerminal {
 public:
  VtermTerminal() : vt_(vterm_new(24, 80)) {
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    vterm_screen_reset(screen_, 1);
  }
  ~VtermTerminal() { vterm_free(vt_); }
  VtermTerminal(const VtermTerminal&) = delete;
  VtermTerminal& operator=(const VtermTerminal&) = delete;

  void Feed(const std::string& bytes) { vterm_input_write(vt_, bytes.data(), bytes.size()); }
  // Bytes for a terminal that reads code page 437: every glyph byte (all but
  // BEL, BS, LF, CR and the escape sequences) shown as its CP437 glyph.
  void FeedCp437(const std::string& bytes) {
    std::string utf8;
    enum { kText, kEscape, kCsi } state = kText;
    for (const char ch : bytes) {
      const auto b = static_cast<std::uint8_t>(ch);
      if (state == kEscape) {
        utf8.push_back(ch);
        state = b == '[' ? kCsi : kText;
      } else if (state == kCsi) {
        utf8.push_back(ch);
        if (b >= 0x40 && b <= 0x7E) state = kText;
      } else if (b == 27) {
        utf8.push_back(ch);
        state = kEscape;
      } else if (b == 7 || b == 8 || b == 10 || b == 13) {
        utf8.push_back(ch);
      } else {
        utf8 += Cp437ToUtf8(b);
      }
    }
    Feed(utf8);
  }
  VTermScreenCell Cell(int column, int row) const {
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell);
    return cell;
  }
  // 1-based column and row.
  std::string Cursor() const {
    VTermPos pos{};
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    return std::to_string(pos.col + 1) + "," + std::to_string(pos.row + 1);
  }

 private:
  VTerm* vt_;
  VTermScreen* screen_;
};

inline char32_t GlyphOf(std::uint8_t code) {
  const std::string_view u = Cp437ToUtf8(code);
  const auto b = [&](std::size_t i) {
    return static_cast<char32_t>(static_cast<std::uint8_t>(u[i]));
  };
  if (u.size() == 1) return b(0);
  if (u.size() == 2) return ((b(0) & 0x1F) << 6) | (b(1) & 0x3F);
  return ((b(0) & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F);
}

// The codes whose glyph a code page 437 caller is sent as a blank (its
// terminal would act on the byte).
inline bool BlankForCp437(std::uint8_t code) {
  return code == 7 || code == 8 || code == 9 || code == 10 || code == 12 || code == 13 ||
         code == 27;
}

// Rows 1 to 24 of the emulator against the terminal: glyph, colours and
// blink; a blank cell by its glyph and background. With cp437, the glyphs
// that such a caller is sent as blanks are blanks. An assertion failure
// names the first cell that differs.
inline void ExpectSameScreen(const EmulatorRig& rig, const VtermTerminal& term,
                             const std::string& name, bool cp437 = false) {
  for (int row = 1; row <= 24; ++row) {
    for (int column = 1; column <= 80; ++column) {
      const CellWord cell = rig.f.console.GetScreen().Cell(column, row);
      const std::uint8_t code = cell & 0xFF;
      const std::uint8_t attr = cell >> 8;
      const VTermScreenCell t = term.Cell(column, row);
      const bool blank = code == ' ' || code == 0 || (cp437 && BlankForCp437(code));
      const char32_t want = blank ? U' ' : GlyphOf(code);
      const char32_t got = t.chars[0] == 0 ? U' ' : t.chars[0];
      const int bg = PcColour(t.bg, false, 0);
      const std::string at = name + " at " + std::to_string(column) + "," + std::to_string(row);
      ASSERT_EQ(static_cast<int>(got), static_cast<int>(want)) << at;
      ASSERT_EQ(bg, (attr >> 4) & 7) << at;
      if (blank) continue;
      ASSERT_EQ(PcColour(t.fg, t.attrs.bold != 0, 7), attr & 15) << at;
      ASSERT_EQ(t.attrs.blink != 0, (attr & 0x80) != 0) << at;
    }
  }
}

// What the terminal needs to start where the rig starts: the start pattern
// in attribute 7 (drawn on both), the cursor home in attribute 3.
inline std::string TerminalStart(EmulatorRig::Start start) {
  std::string bytes = "\x1b[0;37;40m";
  if (start == EmulatorRig::Start::kPattern)
    for (int row = 1; row <= 24; ++row)
      bytes += "\x1b[" + std::to_string(row) + ";1H" + EmulatorRig::PatternRow(row);
  return bytes + "\x1b[H\x1b[0;36;40m";
}

}  // namespace mivo::testing
