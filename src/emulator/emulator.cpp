// What the syntax layer's events mean on the screen, outside the fast case
// that Emulator::Drawing keeps inline: control bytes, AVATAR commands, ^Y
// repeats and text in insert mode or with the cursor outside the window.
#include "emulator/emulator.h"

#include <algorithm>
#include <array>

#include "emulator/glyph_rules.h"

namespace mivo {

namespace {

// The byte names and classes of the tables, defined once in glyph_rules.h.
using namespace glyph_rules;  // NOLINT(google-build-using-namespace)

// The colour memo finds parameter bytes sixteen at a time by the syntax
// layer's rule.
constexpr bool ParamBytesAgree() {
  for (int c = 0; c < 256; ++c) {
    const bool memo = static_cast<std::uint8_t>(c - '0') <= 9 || c == ';';
    if (memo != syntax::IsParamByte(static_cast<std::uint8_t>(c))) return false;
  }
  return true;
}
static_assert(ParamBytesAgree(), "the colour memo and the syntax agree on parameter bytes");

}  // namespace

Emulator::Emulator(Console& console, ScreenAccess& screen, MusicSink* music)
    : console_(console), screen_(screen), music_(music) {}

Emulator::~Emulator() = default;

void Emulator::EmulatorReset() {
  saved_column_ = 0;
  saved_row_ = 0;
  syntax_.Reset();
  emulator_attr_ = 3;
  console_.SetTextAttr(3);
  insert_mode_ = false;
}

void Emulator::EmulatorPutChar(std::uint8_t ch) {
  // Ctrl-Break is checked by the console's writes, as a byte is drawn.
  Drawing drawing(*this, /*cached=*/false);
  syntax_.FeedByte(ch, drawing);
}

void Emulator::PutBytes(const std::uint8_t* bytes, std::size_t n) {
  PutBytes(bytes, n, syntax::IgnoreEvents{});  // the screen's consumer alone
}

bool Emulator::ColourStringEffect(const std::uint8_t* p, int length, SgrEffect& effect) {
  SgrEffect e{0xFF, 0x00};
  std::uint8_t value = 0;
  for (int k = 0; k <= length; ++k) {
    if (k < length && syntax::kCsiRows[p[k]] == syntax::CsiRow::kDigit) {
      value = static_cast<std::uint8_t>(value * 10 + p[k] - '0');
      continue;
    }
    if (value == kSgrReverse) return false;
    e = Then(e, SgrEffectOf(value));
    value = 0;
  }
  effect = e;
  return true;
}

void Emulator::Control(std::uint8_t ch) {
  switch (ch) {
    case kTab:
      Tab();
      break;
    case kFormFeed:
      EmulatorClear();
      break;
    default:  // drawn, or acted on by the console (BEL, BS, LF, CR)
      PutPlain(ch);
      break;
  }
}

void Emulator::Repeat(std::uint8_t ch, std::uint8_t count) {
  std::array<std::uint8_t, 255> run;
  std::fill_n(run.begin(), count, ch);
  PutPlain(run.data(), count);
}

void Emulator::Avatar(std::uint8_t command, const std::uint8_t* p, std::size_t /*n*/) {
  // Every command but ^V^I (and ^V^Y, apart) ends insert mode.
  const bool insert = command == 9;
  switch (command) {
    case 1:  // ^A set attribute
      SetAttr(p[0]);
      break;
    case 2:  // ^B blink on
      emulator_attr_ |= 0x80;
      console_.SetTextAttr(emulator_attr_);
      break;
    case 3:  // ^C cursor up
      if (Row() > 1) console_.MoveCursor(Column(), Row() - 1);
      break;
    case 4:  // ^D cursor down, no scrolling
      console_.MoveCursor(Column(), Add8(Row(), 1));
      break;
    case 5:  // ^E cursor right
      console_.MoveCursor(Add8(Column(), 1), Row());
      break;
    case 6:  // ^F cursor left
      if (Column() > 1) console_.MoveCursor(Column() - 1, Row());
      break;
    case 7:  // ^G clear to end of line
      console_.EraseToLineEnd();
      break;
    case 8:  // ^H cursor position: row, then column
      console_.MoveCursor(p[1], p[0]);
      break;
    case 10:  // ^J scroll area up: lines, top, left, bottom, right
      screen_.ScrollUp(p[2], p[1], p[4], p[3], p[0]);
      break;
    case 11:  // ^K scroll area down
      screen_.ScrollDown(p[2], p[1], p[4], p[3], p[0]);
      break;
    case 12: {  // ^L clear area: attribute, rows, columns
      console_.SetTextAttr(p[0]);
      const std::uint8_t c = Column(), r = Row();
      screen_.FillArea(c, r, Add8(c, p[2]), Add8(r, p[1]), ' ');
      break;
    }
    case 13: {  // ^M fill area: attribute, character, rows, columns
      console_.SetTextAttr(p[0]);
      const std::uint8_t c = Column(), r = Row();
      screen_.FillArea(c, r, Add8(c, p[3]), Add8(r, p[2]), p[1]);
      break;
    }
    case 14:  // ^N delete character
      screen_.DeleteChar(ScreenColumn(Column()), ScreenRow(Row()));
      break;
    default:
      break;
  }
  insert_mode_ = insert;
}

void Emulator::AvatarPattern(const std::uint8_t* pattern, std::size_t n, std::uint8_t count) {
  // Written as the console writes, never inserted; insert mode unchanged.
  for (int k = 0; k < count; ++k)
    for (std::size_t i = 0; i < n; ++i) console_.Write(pattern[i]);
}

void Emulator::OpenCell(std::uint8_t ch) {
  screen_.InsertChar(ScreenColumn(Column()), ScreenRow(Row()), ch);
}

// PutPlain for each byte in turn; outside insert mode a run goes to the
// console in one call.
void Emulator::PutPlain(const std::uint8_t* bytes, std::size_t n) {
  if (insert_mode_ || n == 1) {
    for (std::size_t i = 0; i < n; ++i) PutPlain(bytes[i]);
  } else {
    console_.WriteBytes(bytes, n);
  }
}

void Emulator::EmulatorClear() {
  emulator_attr_ = 3;
  console_.SetTextAttr(3);
  console_.EraseWindow();
  insert_mode_ = false;
}

void Emulator::Tab() {
  // Stops at multiples of 8; from column 72 on, the next line.
  const std::uint8_t column = Column();
  if (column >= 72)
    console_.NewLine();
  else
    console_.MoveCursor(((column / 8) + 1) * 8, Row());
}

std::uint8_t Emulator::ScreenColumn(std::uint8_t column) const {
  return Add8(column, console_.WindowLeft() - 1);
}

std::uint8_t Emulator::ScreenRow(std::uint8_t row) const {
  return Add8(row, console_.WindowTop() - 1);
}

}  // namespace mivo
