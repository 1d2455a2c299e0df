#include "doorlink/avatar_ansi.h"

#include <algorithm>
#include <cstring>

#include "doorlink/output_channel.h"

namespace mivo {

using namespace glyph_rules;  // NOLINT(google-build-using-namespace)

AvatarToAnsi::AvatarToAnsi(CallerLink& link, const Emulator& emulator, std::uint8_t* wire,
                           const std::uint32_t* glyphs, State& state, bool drop_music)
    : Utf8Writer(wire + state.carried, glyphs),
      link_(&link),
      emulator_(&emulator),
      state_(&state),
      wire_(wire),
      mark_(wire),
      escape_(wire),
      open_(state.open),
      insert_(state.insert),
      diverged_(state.diverged),
      drop_music_(drop_music),
      in_music_(drop_music && emulator.InMusic()) {}

void AvatarToAnsi::Finish() {
  Sync();
  std::uint8_t* end = open_ ? mark_ : o_;
  // An escape sequence that may still open a music string waits to be told
  // what it is; past the longest kept it goes as it is.
  const bool escape =
      drop_music_ && emulator_->InEscape() && static_cast<std::size_t>(o_ - escape_) <= kMaxCarried;
  if (escape) end = escape_;
  if (end > wire_) link_->SendRemote(wire_, static_cast<std::size_t>(end - wire_));
  // An open command's bytes wait for its end, which drops them; past the
  // longest command they are bytes the emulator ignores after ^V, dropped now.
  std::size_t carried = static_cast<std::size_t>(o_ - end);
  if (carried > kMaxCarried && !escape) carried = 0;
  std::memmove(wire_, end, carried);
  o_ = wire_ + carried;
  mark_ = wire_;
  escape_ = wire_;
  *state_ = State{insert_, diverged_, open_, carried};
}

void AvatarToAnsi::SendForRoom() {
  link_->SendRemote(wire_, static_cast<std::size_t>(o_ - wire_));
  o_ = wire_;
  mark_ = wire_;
  escape_ = wire_;
}

void AvatarToAnsi::Put(const char* text) {
  const std::size_t n = std::strlen(text);
  std::memcpy(o_, text, n);
  o_ += n;
}

void AvatarToAnsi::PutNumber(int n) {
  char digits[12];
  int k = 0;
  do {
    digits[k++] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n > 0);
  while (k > 0) *o_++ = static_cast<std::uint8_t>(digits[--k]);
}

void AvatarToAnsi::PutCursor(int column, int row) {
  Put("\x1b[");
  PutNumber(row);
  *o_++ = ';';
  PutNumber(column);
  *o_++ = 'H';
}

void AvatarToAnsi::PutInsert(bool on) {
  Reserve(8);
  Put(on ? "\x1b[4h" : "\x1b[4l");
  insert_ = on;
}

void AvatarToAnsi::PutCells(const ScreenAccess::Rect& r) {
  const Screen& screen = emulator_->GetConsole().GetScreen();
  if (!screen.OnScreen(r.right, r.bottom)) return;
  int attr = -1;
  for (int row = r.top; row <= r.bottom; ++row) {
    // A colour and a glyph per cell at most.
    Reserve(16 + static_cast<std::size_t>(r.right - r.left + 1) * 24);
    PutCursor(r.left, row);
    const CellWord* cells = screen.RowCells(row);
    for (int column = r.left; column <= r.right; ++column) {
      const CellWord cell = cells[column - 1];
      if ((cell >> 8) != attr) {
        attr = cell >> 8;
        PutSgr(static_cast<std::uint8_t>(attr));
      }
      o_ = PutGlyph(static_cast<std::uint8_t>(cell & 0xFF), o_);
    }
  }
}

void AvatarToAnsi::SendPending(int column, int row) {
  const Console& console = emulator_->GetConsole();
  const int ox = console.WindowLeft() - 1;
  const int oy = console.WindowTop() - 1;
  const ScreenAccess::Rect window{console.WindowLeft(), console.WindowTop(), console.WindowRight(),
                                  console.WindowBottom()};
  if ((pending_ & kClear) != 0) {
    Reserve(32);
    PutSgr(console.TextAttr());
    // A window that is the caller's whole screen is cleared by the
    // terminal; any other as its cells.
    if (window.left == 1 && window.top == 1 && window.right == 80 && window.bottom == 24)
      Put("\x1b[2J");
    else
      PutCells(window);
  }
  if ((pending_ & kAreaArgs) != 0) {
    const ScreenAccess& screen = emulator_->GetScreenAccess();
    // As the emulator took them: 8-bit, window-relative.
    const auto c = static_cast<std::uint8_t>(column);
    const auto r = static_cast<std::uint8_t>(row);
    const auto plus = [](std::uint8_t a, std::uint8_t b) {
      return static_cast<std::uint8_t>(a + b);
    };
    ScreenAccess::Rect rect{};
    bool any = false;
    switch (area_command_) {
      case 10:
      case 11:  // lines, top, left, bottom, right
        any = screen.ToScreen(area_[2], area_[1], area_[4], area_[3], rect);
        break;
      case 12:  // attribute, rows, columns
        any = screen.ToScreen(c, r, plus(c, area_[2]), plus(r, area_[1]), rect);
        break;
      case 13:  // attribute, character, rows, columns
        any = screen.ToScreen(c, r, plus(c, area_[3]), plus(r, area_[2]), rect);
        break;
      case kAreaWindow:
        rect = window;
        any = true;
        break;
      case kAreaRowsFrom:
      case kAreaRowsBelow:
        rect = {window.left, row + oy + (area_command_ == kAreaRowsBelow ? 1 : 0), window.right,
                window.bottom};
        any = row >= 1 && rect.top <= rect.bottom;
        break;
      case kAreaCell:
        rect = {column + ox, row + oy, column + ox, row + oy};
        any = column >= 1 && row >= 1;
        break;
      default:  // kAreaRowFromCursor: delete character, ANSI's insert and delete
        rect = {column + ox, row + oy, window.right, row + oy};
        any = column >= 1 && rect.left <= rect.right;
        break;
    }
    if (any) PutCells(rect);
  }
  Reserve(48);
  if ((pending_ & kCursor) != 0) {
    PutCursor(column + ox, row + oy);
  } else if ((pending_ & kColumn) != 0) {
    Put("\x1b[");
    PutNumber(column + ox);
    *o_++ = 'G';
  }
  if ((pending_ & kEraseLine) != 0) Put("\x1b[K");
  if ((pending_ & kAttr) != 0) PutSgr(console.TextAttr());
  diverged_ = console.TextAttr() != emulator_->EmulatorAttr();
  pending_ = 0;
}

void AvatarToAnsi::DivergedCsi(std::uint8_t final) {
  pending_ |= kAttr;
  // The window cleared in the emulator's attribute, not the terminal's.
  if (final == 'J') {
    area_command_ = kAreaWindow;
    pending_ |= kAreaArgs | kCursor;
  }
}

void AvatarToAnsi::ControlCold(std::uint8_t c) {
  Reserve(16);
  if (c == kFormFeed) {
    // The emulator clears in attribute 3 and leaves insert mode.
    if (insert_) Put("\x1b[4l");
    insert_ = false;
    *o_++ = c;
    if (diverged_) pending_ |= kAttr;
    return;
  }
  if (insert_ && !glyph_rules::WrittenAsGlyph(c)) {
    // The emulator opens a cell holding the byte's glyph before acting on it.
    o_ = PutGlyph(c, o_);
    *o_++ = c;
    pending_ |= kCursor;
    return;
  }
  Utf8Writer::Control(c);
}

void AvatarToAnsi::Avatar(std::uint8_t command, const std::uint8_t* args, std::size_t n) {
  Drop();
  // Every command but ^V^I ends insert mode.
  if (command != 9 && insert_) PutInsert(false);
  switch (command) {
    case 1:  // attribute
      Reserve(32);
      PutSgr(args[0]);
      diverged_ = false;
      break;
    case 2:  // blink on: the emulator's attribute with bit 7
      pending_ |= kAttr;
      break;
    case 3:
    case 4:
    case 5:
    case 6:  // cursor up, down, right, left
    case 8:  // cursor position
      pending_ |= kCursor;
      break;
    case 7:  // clear to end of line
      pending_ |= kCursor | kEraseLine;
      break;
    case 9:  // insert mode
      PutInsert(true);
      break;
    default:  // 10 to 14: the area commands and delete character
      area_command_ = command;
      std::copy_n(args, std::min<std::size_t>(n, sizeof area_), area_);
      pending_ |= kAreaArgs | kCursor | kAttr;
      break;
  }
}

void AvatarToAnsi::AvatarPattern(const std::uint8_t* pattern, std::size_t n, std::uint8_t count) {
  Drop();
  if (n == 0 || count == 0) return;
  // Written as the console writes, never inserted.
  const bool insert = insert_;
  if (insert) PutInsert(false);
  for (int k = 0; k < count; ++k) {
    Reserve(n * 4);
    for (std::size_t i = 0; i < n; ++i) PutWritten(pattern[i]);
  }
  if (insert) PutInsert(true);
}

void AvatarToAnsi::Repeat(std::uint8_t ch, std::uint8_t count) {
  Drop();
  Reserve(static_cast<std::size_t>(count) * 5);
  if (insert_ && !glyph_rules::WrittenAsGlyph(ch)) {
    for (int k = 0; k < count; ++k) {
      o_ = PutGlyph(ch, o_);
      *o_++ = ch;
    }
    pending_ |= kCursor;
    return;
  }
  for (int k = 0; k < count; ++k) PutWritten(ch);
}

}  // namespace mivo
