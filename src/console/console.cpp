/*
 * Turns bytes into cells of an in-memory grid, moving the cursor, wrapping and scrolling inside a
 * text window. The cursor is kept in screen positions and only MoveCursor's arguments are relative
 * to the window. Drawing stays in the grid until BeforeWait runs the hooks and hands the grid to
 * the display, which is why GetKey and PauseMs call it before they block. Output and key calls
 * look for a pending Ctrl-Break first, and hook handles undo their registration through
 * RemoveHook.
 */
#include "console/console.h"

#include <algorithm>
#include <cstring>

namespace mivo {

void Screen::Resize(int columns, int rows) {
  columns_ = columns;
  rows_ = rows;
  cells_.assign(static_cast<std::size_t>(columns) * rows + kSlack, MakeCell(' ', 7));
  row_start_.resize(static_cast<std::size_t>(rows));
  for (int r = 0; r < rows; ++r) row_start_[r] = static_cast<std::uint32_t>(r * columns);
  cursor_column_ = 1;
  cursor_row_ = 1;
}

std::vector<CellWord> Screen::Cells() const {
  std::vector<CellWord> cells;
  cells.reserve(static_cast<std::size_t>(columns_) * rows_);
  // Rows are copied through the row table, so the result is in screen order even after rotations
  // have shuffled the storage.
  for (int r = 1; r <= rows_; ++r) cells.insert(cells.end(), RowCells(r), RowCells(r) + columns_);
  return cells;
}

void Screen::Fill(int left, int top, int right, int bottom, CellWord cell) {
  left = std::max(left, 1);
  top = std::max(top, 1);
  right = std::min(right, columns_);
  bottom = std::min(bottom, rows_);
  // Must come before the width is cast to an unsigned size, where a negative one would become
  // huge. An empty range of rows just skips the loop.
  if (left > right) return;
  for (int r = top; r <= bottom; ++r)
    FillCells(RowCells(r) + (left - 1), static_cast<std::size_t>(right - left + 1), cell);
}

void Screen::RotateRowsUp(int top, int bottom, int n) {
  std::uint32_t* first = row_start_.data() + (top - 1);
  if (n == 1) {  // a line feed's scroll, by far the most frequent
    const std::uint32_t freed = *first;
    // Starts 0, 80, 160, 240 become 80, 160, 240, 0; only the table moves, and the ranges overlap,
    // hence memmove.
    std::memmove(first, first + 1, sizeof *first * static_cast<std::size_t>(bottom - top));
    first[bottom - top] = freed;
    return;
  }
  std::rotate(first, first + n, row_start_.data() + bottom);
}

void Screen::RotateRowsDown(int top, int bottom, int n) {
  // The last n entries come to the front: with n = 1, starts 0, 80, 160, 240 become 240, 0, 80,
  // 160.
  std::rotate(row_start_.begin() + (top - 1), row_start_.begin() + (bottom - n),
              row_start_.begin() + bottom);
}

Console::Console(const Services& services) : services_(services) {}

void Console::Resize(int columns, int rows) {
  screen_.Resize(columns, rows);
  window_left_ = 1;
  window_top_ = 1;
  window_right_ = columns;
  window_bottom_ = rows;
}

void Console::SetWindow(int x1, int y1, int x2, int y2) {
  // A window that does not fit is refused whole: the old window and the cursor stay as they were.
  if (x1 < 1 || x1 > x2 || x2 > screen_.Columns() || y1 < 1 || y1 > y2 || y2 > screen_.Rows())
    return;
  window_left_ = x1;
  window_top_ = y1;
  window_right_ = x2;
  window_bottom_ = y2;
  screen_.SetCursor(x1, y1);
}

void Console::MoveCursor(int x, int y) {
  if (x < 1 || y < 1 || x > window_right_ - window_left_ + 1 || y > window_bottom_ - window_top_ + 1)
    return;
  screen_.SetCursor(window_left_ + x - 1, window_top_ + y - 1);
}

void Console::SetForeground(int colour) {
  const int c = colour & 0xFF;
  // The background bits stay and a colour above 15 sets the top bit: from attribute 07h, colour 20
  // (14h) gives 84h.
  text_attr_ = static_cast<std::uint8_t>((text_attr_ & 0x70) | (c & 0x0F) | (c > 15 ? 0x80 : 0));
}

void Console::SetBackground(int colour) {
  text_attr_ = static_cast<std::uint8_t>((text_attr_ & 0x8F) | ((colour & 7) << 4));
}

void Console::EraseWindow() {
  screen_.Fill(window_left_, window_top_, window_right_, window_bottom_, MakeCell(' ', text_attr_));
  screen_.SetCursor(window_left_, window_top_);
}

void Console::EraseToLineEnd() {
  const int row = screen_.CursorRow();
  // A cursor left of the window erases from the window's edge only; one right of it makes an empty
  // range, which Fill ignores. The cursor does not move.
  screen_.Fill(std::max(screen_.CursorColumn(), window_left_), row, window_right_, row,
               MakeCell(' ', text_attr_));
}

void Console::ScrollWindowUp() {
  const CellWord blank = MakeCell(' ', text_attr_);
  // SetWindow and Resize keep the window on the screen; a grid resized
  // behind the console's back takes the checked path.
  if (!screen_.OnScreen(window_right_, window_bottom_)) {
    for (int r = window_top_; r < window_bottom_; ++r)
      for (int c = window_left_; c <= window_right_; ++c)
        screen_.SetCell(c, r, screen_.Cell(c, r + 1));
    screen_.Fill(window_left_, window_bottom_, window_right_, window_bottom_, blank);
    return;
  }
  const int width = window_right_ - window_left_ + 1;
  if (window_left_ == 1 && window_right_ == screen_.Columns()) {
    // Whole rows: the row table turns, the top row comes round to be blanked.
    if (window_bottom_ > window_top_) screen_.RotateRowsUp(window_top_, window_bottom_, 1);
  } else {
    // Top to bottom, so that each row is read before it is overwritten.
    for (int r = window_top_; r < window_bottom_; ++r)
      std::copy_n(screen_.RowCells(r + 1) + (window_left_ - 1), width,
                  screen_.RowCells(r) + (window_left_ - 1));
  }
  // The row is looked up after the rotation, so this blanks the old top row's cells, now shown at
  // the bottom.
  FillCells(screen_.RowCells(window_bottom_) + (window_left_ - 1), static_cast<std::size_t>(width),
            blank);
}

void Console::Write(std::uint8_t ch) {
  CheckBreak();
  int col = screen_.CursorColumn();
  int row = screen_.CursorRow();
  switch (ch) {
    case 7:
      services_.display->Bell();
      return;
    case 8:
      if (col > window_left_) screen_.SetCursor(col - 1, row);
      return;
    case 13:
      screen_.SetCursor(window_left_, row);
      return;
    case 10:
      ++row;
      break;
    default:
      screen_.SetCell(col, row, MakeCell(ch, text_attr_));
      // The wrap happens as soon as the last column is written, not at the next glyph, so a glyph
      // in the bottom right corner scrolls at once.
      if (++col > window_right_) {
        col = window_left_;
        ++row;
      }
      break;
  }
  if (row > window_bottom_) {
    ScrollWindowUp();
    row = window_bottom_;
  }
  screen_.SetCursor(col, row);
}

void Console::WriteBytes(const std::uint8_t* bytes, std::size_t n) {
  if (n == 0) return;
  CheckBreak();
  std::size_t i = 0;
  while (i < n) {
    const int col = screen_.CursorColumn();
    const int row = screen_.CursorRow();
    const std::uint8_t ch = bytes[i];
    // Control bytes, and a cursor that something has put outside the window,
    // take the byte-by-byte path.
    if (!IsGlyph(ch) || col < window_left_ || col > window_right_ || row < window_top_ ||
        row > window_bottom_ || !screen_.OnScreen(window_right_, row)) {
      Write(ch);
      ++i;
      continue;
    }
    // A run of glyphs up to the window's right edge goes straight into the row.
    CellWord* cells = screen_.RowCells(row) + (col - 1);
    const std::uint8_t* run = bytes + i;
    // With the right edge at 80, the cursor at 78 and ten bytes left, room is 3.
    const std::size_t room = std::min(n - i, static_cast<std::size_t>(window_right_ - col + 1));
    const CellWord attr = static_cast<CellWord>(text_attr_ << 8);
    // The first byte is already known to be a glyph, so k ends at 1 or more and the outer loop
    // always advances.
    std::size_t k = 0;
    while (k < room && IsGlyph(run[k])) {
      cells[k] = static_cast<CellWord>(attr | run[k]);
      ++k;
    }
    i += k;
    const int c = col + static_cast<int>(k);
    if (c > window_right_) {
      int next_row = row + 1;
      if (next_row > window_bottom_) {
        ScrollWindowUp();
        next_row = window_bottom_;
      }
      screen_.SetCursor(window_left_, next_row);
    } else {
      screen_.SetCursor(c, row);
    }
  }
}

void Console::Write(const CountedString& text) { Write(text.view()); }

void Console::Write(std::string_view text) {
  for (char c : text) Write(static_cast<std::uint8_t>(c));
}

void Console::NewLine() {
  Write(13);
  Write(10);
}

void Console::SetBreakCheck(bool on) {
  break_check_ = on;
  services_.keyboard->SetBreakCheck(on);
}

void Console::CheckBreak() {
  if (!break_check_ || !services_.keyboard->BreakPending()) return;
  // Ctrl-Break: the typed keys go, "^C" and a line end are shown, and the
  // program ends.
  break_check_ = false;
  services_.keyboard->FlushBuffer();
  // Checking is off by now, so the CheckBreak inside these writes returns at once instead of
  // entering this branch again.
  Write("^C");
  NewLine();
  // Puts the "^C" on the display and runs the hooks before the program is ended.
  BeforeWait();
  services_.end->End(255, {}, "Ctrl-Break");
}

bool Console::KeyWaiting() {
  CheckBreak();
  return services_.keyboard->KeyWaiting();
}

std::uint8_t Console::GetKey() {
  CheckBreak();
  // Keys typed ahead are taken without the cost of a refresh.
  if (!services_.keyboard->KeyWaiting()) BeforeWait();
  const std::uint8_t key = services_.keyboard->GetKey();
  // A break that arrived during the wait is acted on before the key reaches the caller.
  CheckBreak();
  return key;
}

void Console::ToneOn(unsigned hz) {
  // A request of 18 or less is dropped and leaves a tone that is already sounding alone.
  if (hz > 18) services_.speaker->ToneOn(hz);
}

void Console::ToneOff() { services_.speaker->ToneOff(); }

void Console::PauseMs(std::uint32_t ms) {
  BeforeWait();
  services_.speaker->Elapse(ms);
  if (hang_up_handle_ >= 0 && on_hang_up_)
    services_.clock->SleepMsWatching(ms, hang_up_handle_, on_hang_up_);
  else
    services_.clock->SleepMs(ms);
}

ConsoleHook Console::AddWaitHook(std::function<void()> hook) {
  // Ids start at 1 and share one counter with the hang-up watch, so an id names one hook of either
  // kind and 0 can mean none.
  wait_hooks_.push_back({++last_hook_id_, std::move(hook)});
  return ConsoleHook(this, last_hook_id_);
}

void Console::BeforeWait() {
  for (auto& hook : wait_hooks_) hook.run();
  services_.display->Refresh(screen_);
}

ConsoleHook Console::WatchForHangUp(int handle, std::function<void()> on_hang_up) {
  // The new id replaces the old one, so when the handle of an earlier watch is destroyed later it
  // matches nothing and leaves this watch in force.
  hang_up_id_ = ++last_hook_id_;
  hang_up_handle_ = handle;
  on_hang_up_ = std::move(on_hang_up);
  return ConsoleHook(this, hang_up_id_);
}

void Console::RemoveHook(std::uint64_t id) {
  std::erase_if(wait_hooks_, [id](const WaitHook& hook) { return hook.id == id; });
  if (id == hang_up_id_) {
    hang_up_id_ = 0;
    hang_up_handle_ = -1;
    on_hang_up_ = nullptr;
  }
}

void ConsoleHook::Reset() {
  // The pointer is cleared as it is read, so a second Reset, or the destructor after one, does
  // nothing.
  if (console_ != nullptr) std::exchange(console_, nullptr)->RemoveHook(id_);
}

}  // namespace mivo
