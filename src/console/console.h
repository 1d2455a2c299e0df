// The text console: an in-memory grid of CP437 cells with a text window, a
// cursor and the current attribute, plus the keyboard, speaker and clock it
// reaches through Services. Every operation is safe for every argument value:
// nothing outside the grid is read or written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <utility>
#include <vector>

#include "base/counted_string.h"
#include "console/services.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace mivo {

// One screen cell: character code in the low byte, attribute in the high byte.
using CellWord = std::uint16_t;
constexpr CellWord MakeCell(std::uint8_t ch, std::uint8_t attr) {
  return static_cast<CellWord>(ch | (attr << 8));
}
constexpr std::uint8_t CellChar(CellWord c) { return static_cast<std::uint8_t>(c & 0xFF); }
constexpr std::uint8_t CellAttr(CellWord c) { return static_cast<std::uint8_t>(c >> 8); }

// n cells of one value, eight to a pair of word stores: at -O2 (the default
// build) std::fill_n of 16-bit cells is a store per cell, and erases and
// scrolls fill whole rows.
inline void FillCells(CellWord* first, std::size_t n, CellWord cell) {
  std::size_t i = 0;
#if defined(__SSE2__)
  const __m128i eight = _mm_set1_epi16(static_cast<short>(cell));
  for (; i + 8 <= n; i += 8) _mm_storeu_si128(reinterpret_cast<__m128i*>(first + i), eight);
  if (i + 4 <= n) {
    _mm_storel_epi64(reinterpret_cast<__m128i*>(first + i), eight);
    i += 4;
  }
#else
  const std::uint64_t four = 0x0001000100010001ULL * cell;
  for (; i + 8 <= n; i += 8) {
    std::memcpy(first + i, &four, sizeof four);
    std::memcpy(first + i + 4, &four, sizeof four);
  }
#endif
  for (; i < n; ++i) first[i] = cell;
}

// The cell grid and the visible cursor, in 1-based screen positions. Rows
// are reached through a table of where each one starts, so that a scroll of
// whole rows turns the table round and moves no cells.
class Screen {
 public:
  static constexpr int kDefaultColumns = 80;
  static constexpr int kDefaultRows = 25;

  Screen() { Resize(kDefaultColumns, kDefaultRows); }

  int Columns() const { return columns_; }
  int Rows() const { return rows_; }
  // Clears to blanks in attribute 7.
  void Resize(int columns, int rows);

  bool OnScreen(int column, int row) const {
    return column >= 1 && column <= columns_ && row >= 1 && row <= rows_;
  }
  // Off-screen reads give 0; off-screen writes do nothing.
  CellWord Cell(int column, int row) const {
    return OnScreen(column, row) ? RowCells(row)[column - 1] : 0;
  }
  void SetCell(int column, int row, CellWord cell) {
    if (OnScreen(column, row)) RowCells(row)[column - 1] = cell;
  }
  // Every cell, row by row from the top.
  std::vector<CellWord> Cells() const;
  // The cells of one row, columns 1..Columns(); row must be on the screen.
  // kSlack cells after any row's last may be read and written back as they
  // were (a writer of whole vectors does).
  static constexpr int kSlack = 16;
  CellWord* RowCells(int row) { return cells_.data() + row_start_[row - 1]; }
  const CellWord* RowCells(int row) const { return cells_.data() + row_start_[row - 1]; }
  // The rectangle, cut at the screen's edges, filled with cell.
  void Fill(int left, int top, int right, int bottom, CellWord cell);
  // Rows top..bottom turn round by n: each row's cells show n rows higher
  // (Up) or lower (Down), and the n rows pushed out come back at the other
  // end, still holding their old cells. The rows must be on the screen and
  // n below their number.
  void RotateRowsUp(int top, int bottom, int n);
  void RotateRowsDown(int top, int bottom, int n);

  int CursorColumn() const { return cursor_column_; }
  int CursorRow() const { return cursor_row_; }
  void SetCursor(int column, int row) {
    cursor_column_ = column;
    cursor_row_ = row;
  }

 private:
  int columns_ = 0;
  int rows_ = 0;
  std::vector<CellWord> cells_;
  std::vector<std::uint32_t> row_start_;  // where each row's cells begin in cells_
  int cursor_column_ = 1;
  int cursor_row_ = 1;
};

class Console;

// What AddWaitHook and WatchForHangUp give back: the hook is in force while
// the handle lives and is removed when it is destroyed or reset. The console
// must outlive its handles.
class ConsoleHook {
 public:
  ConsoleHook() = default;
  ConsoleHook(ConsoleHook&& other) noexcept
      : console_(std::exchange(other.console_, nullptr)), id_(other.id_) {}
  ConsoleHook& operator=(ConsoleHook&& other) noexcept {
    if (this != &other) {
      Reset();
      console_ = std::exchange(other.console_, nullptr);
      id_ = other.id_;
    }
    return *this;
  }
  ~ConsoleHook() { Reset(); }
  void Reset();

 private:
  friend class Console;
  ConsoleHook(Console* console, std::uint64_t id) : console_(console), id_(id) {}
  Console* console_ = nullptr;
  std::uint64_t id_ = 0;
};

class Console {
 public:
  explicit Console(const Services& services);
  // Hook handles point at their console, so it stays where it is.
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  Screen& GetScreen() { return screen_; }
  const Screen& GetScreen() const { return screen_; }
  const Services& GetServices() const { return services_; }

  // Screen size; a resize makes the whole screen the window again.
  void Resize(int columns, int rows);

  // --- Text window, screen positions ---
  void SetWindow(int x1, int y1, int x2, int y2);
  int WindowLeft() const { return window_left_; }
  int WindowTop() const { return window_top_; }
  int WindowRight() const { return window_right_; }
  int WindowBottom() const { return window_bottom_; }

  // --- Cursor, window-relative ---
  void MoveCursor(int x, int y);
  int CursorColumn() const { return screen_.CursorColumn() - window_left_ + 1; }
  int CursorRow() const { return screen_.CursorRow() - window_top_ + 1; }

  // --- Attribute: what text and erasing write with ---
  std::uint8_t TextAttr() const { return text_attr_; }
  void SetTextAttr(std::uint8_t attr) { text_attr_ = attr; }
  void SetForeground(int colour);
  void SetBackground(int colour);

  // --- Output ---
  void EraseWindow();
  void EraseToLineEnd();
  void Write(std::uint8_t ch);
  // The same as Write, with the common case (a glyph that neither wraps nor
  // scrolls) inline.
  void WriteChar(std::uint8_t ch) {
    if (break_check_) CheckBreak();
    const int col = screen_.CursorColumn();
    const int row = screen_.CursorRow();
    if (IsGlyph(ch) && col >= window_left_ && col < window_right_ && row >= window_top_ &&
        row <= window_bottom_) {
      screen_.SetCell(col, row, MakeCell(ch, text_attr_));
      screen_.SetCursor(col + 1, row);
      return;
    }
    Write(ch);
  }
  // The same as Write for each byte in turn, faster for runs of glyphs.
  void WriteBytes(const std::uint8_t* bytes, std::size_t n);
  void Write(const CountedString& text);
  void Write(std::string_view text);
  void Write(const char* text) { Write(std::string_view(text)); }
  void NewLine();
  // Every byte but the four that Write acts on (BEL, BS, LF, CR) is drawn as
  // its glyph: the test that every path that writes text shares.
  static constexpr bool IsGlyph(std::uint8_t ch) {
    return ch >= 14 || (ch != 7 && ch != 8 && ch != 10 && ch != 13);
  }
  // The window's rows up by one, the bottom row blanked in TextAttr: what a
  // line feed or a wrap does on the bottom row. For writers that keep the
  // cursor themselves.
  void ScrollWindowUp();

  // --- Ctrl-Break ---
  bool BreakCheck() const { return break_check_; }
  void SetBreakCheck(bool on);
  // Ends the program when Ctrl-Break is pending (and checking is on); every
  // Write does this first, a writer of whole buffers once per buffer.
  void CheckBreak();

  // --- Keyboard, speaker, time ---
  bool KeyWaiting();
  std::uint8_t GetKey();
  void ToneOn(unsigned hz);
  void ToneOff();
  void PauseMs(std::uint32_t ms);

  // Everything that must happen before the program waits: the link is
  // flushed (hooks, in the order they were added) and the sysop's mirror
  // refreshed. A hook must not add or remove hooks.
  [[nodiscard]] ConsoleHook AddWaitHook(std::function<void()> hook);
  void BeforeWait();
  // A handle (the caller's link) whose hang-up must end a pause at once, and
  // what to do then. One at a time: a new watch replaces the earlier one.
  [[nodiscard]] ConsoleHook WatchForHangUp(int handle, std::function<void()> on_hang_up);

 private:
  friend class ConsoleHook;
  struct WaitHook {
    std::uint64_t id;
    std::function<void()> run;
  };

  void RemoveHook(std::uint64_t id);

  Services services_;
  Screen screen_;
  int window_left_ = 1;
  int window_top_ = 1;
  int window_right_ = Screen::kDefaultColumns;
  int window_bottom_ = Screen::kDefaultRows;
  std::uint8_t text_attr_ = 7;
  bool break_check_ = true;
  std::vector<WaitHook> wait_hooks_;
  std::uint64_t last_hook_id_ = 0;
  std::uint64_t hang_up_id_ = 0;  // the watch's hook id; 0 for none
  int hang_up_handle_ = -1;
  std::function<void()> on_hang_up_;
};

}  // namespace mivo
