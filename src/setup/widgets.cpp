#include "setup/widgets.h"

#include <algorithm>

namespace mivo {
namespace {

constexpr std::uint8_t kHorizontal = 205;
constexpr std::uint8_t kVertical = 186;
constexpr std::uint8_t kTopLeft = 201;
constexpr std::uint8_t kTopRight = 187;
constexpr std::uint8_t kBottomLeft = 200;
constexpr std::uint8_t kBottomRight = 188;
constexpr std::uint8_t kShadow = 219;

constexpr std::uint8_t kEnter = 13;
constexpr std::uint8_t kBackspace = 8;

int WindowWidth(const Console& c) { return c.WindowRight() - c.WindowLeft() + 1; }
int WindowHeight(const Console& c) { return c.WindowBottom() - c.WindowTop() + 1; }

// One character at (x, y) through MoveCursor and Write. A cell off the window
// is skipped: MoveCursor would ignore it and the character would land at the
// old cursor instead. The window's last cell is set directly, so that the
// cursor's advance cannot scroll the screen.
void PutAt(Console& c, int x, int y, std::uint8_t ch) {
  if (x < 1 || y < 1 || x > WindowWidth(c) || y > WindowHeight(c)) return;
  c.MoveCursor(x, y);
  if (x == WindowWidth(c) && y == WindowHeight(c)) {
    c.GetScreen().SetCell(c.WindowLeft() + x - 1, c.WindowTop() + y - 1,
                          MakeCell(ch, c.TextAttr()));
    return;
  }
  c.Write(ch);
}

// Loop bounds cut to the window, so extreme box sizes cost nothing; the cells
// cut away would all be skipped by PutAt.
int ClipLow(int v) { return std::max(v, 0); }
int ClipHigh(int v, int limit) { return std::min(v, limit + 1); }

void HorizontalRun(Console& c, int y, int from, int to, std::uint8_t ch) {
  for (int x = ClipLow(from); x <= ClipHigh(to, WindowWidth(c)); ++x) PutAt(c, x, y, ch);
}

void VerticalRun(Console& c, int x, int from, int to, std::uint8_t ch) {
  for (int y = ClipLow(from); y <= ClipHigh(to, WindowHeight(c)); ++y) PutAt(c, x, y, ch);
}

// What of text the field shows: all of it when it fits in width characters,
// else its last width characters, so the cursor stays inside the field.
std::string_view ShownPart(const CountedString& text, std::uint8_t width) {
  std::string_view v = text.view();
  return v.size() <= width ? v : v.substr(v.size() - width);
}

void DrawField(Console& c, const CountedString& text, int column, int row, std::uint8_t width) {
  c.MoveCursor(column, row);
  for (int i = 0; i <= width; ++i) c.Write(' ');
  c.MoveCursor(column, row);
  c.Write(ShownPart(text, width));
}

}  // namespace

void FillScreen(Console& console, std::uint8_t ch) {
  Screen& screen = console.GetScreen();
  for (int row = 1; row <= screen.Rows(); ++row)
    for (int column = 1; column <= screen.Columns(); ++column)
      screen.SetCell(column, row, MakeCell(ch, 7));
}

void DrawShadowBox(Console& c, std::int16_t x16, std::int16_t y16, std::int16_t w16,
                   std::int16_t h16) {
  const int x = x16, y = y16, w = w16, h = h16;
  c.SetForeground(15);
  HorizontalRun(c, y, x, x + w, kHorizontal);
  HorizontalRun(c, y + h, x, x + w, kHorizontal);
  VerticalRun(c, x, y, y + h, kVertical);
  VerticalRun(c, x + w, y, y + h, kVertical);
  PutAt(c, x, y, kTopLeft);
  PutAt(c, x + w, y, kTopRight);
  PutAt(c, x, y + h, kBottomLeft);
  PutAt(c, x + w, y + h, kBottomRight);

  c.SetForeground(0);
  HorizontalRun(c, y + h + 1, x + 2, x + w + 2, kShadow);
  for (int r = ClipLow(y); r <= ClipHigh(y + h, WindowHeight(c)); ++r) {
    PutAt(c, x + w + 1, r + 1, kShadow);
    PutAt(c, x + w + 2, r + 1, kShadow);
  }

  for (int r = ClipLow(y + 1); r <= ClipHigh(y + h - 1, WindowHeight(c)); ++r)
    HorizontalRun(c, r, x + 1, x + w - 1, ' ');
}

void EditField(Console& c, CountedString& text, std::uint8_t column, std::uint8_t row,
               std::uint8_t width, CountedString initial) {
  text = initial;
  DrawField(c, text, column, row, width);
  for (;;) {
    const std::uint8_t key = c.GetKey();
    if (key == kEnter) return;
    if (key == 0) {
      // An extended key: its scan code follows and is no character.
      c.GetKey();
    } else if (key == kBackspace) {
      if (!text.empty()) text.Truncate(text.size() - 1);
    } else if (key >= 32 && text.size() < width) {
      // Other control codes would end up in the configuration file; a full
      // field drops the character.
      text.push_back(key);
    }
    DrawField(c, text, column, row, width);
  }
}

}  // namespace mivo
