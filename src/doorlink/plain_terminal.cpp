#include "doorlink/plain_terminal.h"

#include <cstring>

namespace mivo {

using namespace glyph_rules;  // NOLINT(google-build-using-namespace)

void PlainTerminal::PutLineEnd() {
  Reserve(2);
  Put("\r\n");
}

void PlainTerminal::MovedBy(std::uint8_t c, int column, int row) {
  if (c == kTab) {
    // The console's stops: the cursor's new column, or the next line (from
    // column 72), as a line end goes there, scrolling at the bottom.
    if (column == 1) return PutLineEnd();
    pending_ |= kColumn;
  } else {
    // FF: the emulator leaves insert mode, clears the window in its first
    // colours and homes the cursor.
    if (insert_) PutInsert(false);
    pending_ |= kClear | kCursor;
  }
  SendPending(column, row);
}

void PlainTerminal::MovedBy(const syntax::CsiArgs& args, std::uint8_t final, int column, int row) {
  syntax::Params scratch;
  const syntax::Params* values = nullptr;
  args.Values(scratch, values);
  const std::uint8_t which = (*values)[1];
  Reserve(8);
  switch (final) {
    case 'J':
    case 'K':
      // The console keeps the cursor's cell where it erases up to the
      // cursor, and a terminal erases it too; ESC [ 2 J homes the cursor.
      if (which == 0) {
        Put(final == 'J' ? "\x1b[J" : "\x1b[K");
      } else if (which == 1) {
        Put(final == 'J' ? "\x1b[1J" : "\x1b[1K");
        area_command_ = kAreaCell;
        pending_ |= kAreaArgs | kCursor | kAttr;
      } else if (which == 2) {
        if (final == 'J')
          pending_ |= kClear | kCursor;
        else
          Put("\x1b[2K");
      }
      break;
    case 'L':  // lines inserted at the cursor's row
      area_command_ = kAreaRowsFrom;
      pending_ |= kAreaArgs | kCursor | kAttr;
      break;
    case 'M':  // lines deleted below the cursor's row
      area_command_ = kAreaRowsBelow;
      pending_ |= kAreaArgs | kCursor | kAttr;
      break;
    case 'P':
    case '@':  // characters deleted or inserted at the cursor
      area_command_ = kAreaRowFromCursor;
      pending_ |= kAreaArgs | kCursor | kAttr;
      break;
    default:  // A, B, H, f, u: where the cursor went, if anywhere
      pending_ |= kCursor;
      break;
  }
  if (pending_ != 0) SendPending(column, row);
}

void PlainTerminal::Written(const std::uint8_t* p, std::size_t n, int& column, bool& waits) {
  Reserve(n * 12);
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint8_t c = p[i];
    if (Console::IsGlyph(c)) {
      o_ = PutGlyph(c, o_);
      waits = ++column > width_;
      if (waits) column = 1;
      continue;
    }
    if (waits) Put("\r\n");
    waits = false;
    if (insert_) {
      // The emulator opens a cell holding the byte's glyph, then acts on the
      // byte where the cursor was.
      o_ = PutGlyph(c, o_);
      PutColumn(column + left_ - 1);
    }
    *o_++ = c;
    if (c == kReturn) column = 1;
    if (c == 8 && column > 1) --column;
  }
}

void PlainTerminal::Pattern(const std::uint8_t* pattern, std::size_t n, std::uint8_t count,
                            int column) {
  if (n == 0 || count == 0) return;
  // Written as the console writes, never inserted.
  const bool insert = insert_;
  if (insert) PutInsert(false);
  bool waits = false;
  for (int k = 0; k < count; ++k) Written(pattern, n, column, waits);
  if (waits) PutLineEnd();
  if (insert) PutInsert(true);
}

void PlainTerminal::PutMusic(const CountedString& piece) {
  Reserve(piece.size() + 8);
  Put("\x1b[M");
  std::memcpy(o_, piece.view().data(), piece.size());
  o_ += piece.size();
  *o_++ = kCtrlN;
}

}  // namespace mivo
