// ANSI command execution (the final byte of ESC [ ...) and the mapping of
// colour codes onto the PC text attribute.
#include "emulator/emulator.h"

#include <array>

#include "console/cp437.h"
#include "emulator/sgr.h"

namespace mivo {

namespace {

constexpr std::uint8_t Add8(int a, int b) { return static_cast<std::uint8_t>(a + b); }

}  // namespace

void Emulator::ExecuteCsi(std::uint8_t final) {
  state_ = State::kGround;
  if (final == 'm')
    SetColours();
  else
    MoveOrEdit(final);
}

void Emulator::SetColours() {  // SGR
  std::uint8_t attr = emulator_attr_;
  for (std::size_t i = 1; i <= param_count_; ++i) attr = SgrApplied(attr, params_[i]);
  emulator_attr_ = attr;
  console_.SetTextAttr(attr);
}

void Emulator::MoveOrEdit(std::uint8_t final) {
  const std::uint8_t column = Column();
  const std::uint8_t row = Row();
  const std::uint8_t columns = static_cast<std::uint8_t>(screen_.ScreenColumns());
  const std::uint8_t rows = static_cast<std::uint8_t>(screen_.ScreenRows());
  const std::uint8_t n = CountParam();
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
      console_.MoveCursor(params_[2] == 0 ? 1 : params_[2], n);
      break;
    case 'J':  // ED
      switch (params_[1]) {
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
      switch (params_[1]) {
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
    case 'M':
      if (param_count_ == 1 && params_[1] == 0) {  // music start
        music_buffer_.clear();
        state_ = State::kMusicStart;
      } else {  // DL, from the row below the cursor
        screen_.ScrollUp(1, Add8(row, 1), columns, rows, n);
      }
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
