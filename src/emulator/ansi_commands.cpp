// What the ANSI commands (the final byte of ESC [ ...) but SGR do.
#include "emulator/emulator.h"

namespace mivo {

void Emulator::MoveOrEdit(const syntax::CsiArgs& args, std::uint8_t final) {
  syntax::Params scratch;
  const syntax::Params* values = nullptr;
  args.Values(scratch, values);
  const syntax::Params& p = *values;
  const std::uint8_t column = Column();
  const std::uint8_t row = Row();
  const std::uint8_t columns = static_cast<std::uint8_t>(screen_.ScreenColumns());
  const std::uint8_t rows = static_cast<std::uint8_t>(screen_.ScreenRows());
  const std::uint8_t n = p[1] == 0 ? 1 : p[1];  // the first parameter, 0 counting as 1
  switch (final) {
    case 'A':  // CUU
      if (n < row) console_.MoveCursor(column, row - n);
      break;
    case 'B':  // CUD: a row below the window leaves the cursor
      console_.MoveCursor(column, Add8(row, n));
      break;
    case 'C':  // CUF
      console_.MoveCursor(Add8(column, n), row);
      break;
    case 'D':  // CUB
      if (n < column) console_.MoveCursor(column - n, row);
      break;
    case 'H':  // CUP
    case 'f':  // HVP
      console_.MoveCursor(p[2] == 0 ? 1 : p[2], n);
      break;
    case 'J':  // ED
      switch (p[1]) {
        case 0:
          console_.EraseToLineEnd();
          screen_.FillArea(1, Add8(row, 1), columns, rows, ' ');
          break;
        case 1:
          screen_.FillArea(1, 1, columns, Add8(row, -1), ' ');
          screen_.FillArea(1, row, Add8(column, -1), row, ' ');
          break;
        case 2:
          console_.SetTextAttr(emulator_attr_);
          console_.EraseWindow();
          break;
        default:
          break;
      }
      break;
    case 'K':  // EL
      switch (p[1]) {
        case 0:
          console_.EraseToLineEnd();
          break;
        case 1:
          screen_.FillArea(1, row, Add8(column, -1), row, ' ');
          break;
        case 2:
          screen_.FillArea(1, row, columns, row, ' ');
          break;
        default:
          break;
      }
      break;
    case 'L':  // IL
      screen_.ScrollDown(1, row, columns, rows, n);
      break;
    case 'M':  // DL, from the row below the cursor (a bare ESC [ M opens music)
      screen_.ScrollUp(1, Add8(row, 1), columns, rows, n);
      break;
    case 'P':  // DCH
      for (int i = 0; i < n; ++i) screen_.DeleteChar(ScreenColumn(column), ScreenRow(row));
      break;
    case '@':  // ICH
      for (int i = 0; i < n; ++i) screen_.InsertChar(ScreenColumn(column), ScreenRow(row), ' ');
      break;
    case 's':  // save cursor
      saved_column_ = column;
      saved_row_ = row;
      break;
    case 'u':  // restore cursor; before any save, 0,0 leaves it in place
      console_.MoveCursor(saved_column_, saved_row_);
      break;
    default:
      break;
  }
}

}  // namespace mivo
