// The emulator's byte-driven state machine: one function per state, each
// going through the rows of that state's table, first match first. The byte
// path and the buffer path run the same functions; Ground and CsiParams go on
// for as long as the machine stays in them, so that a buffer's runs of text
// and of parameters go by in one call.
#include "emulator/emulator.h"

#include <algorithm>
#include <array>

#include "console/ascii.h"
#include "emulator/glyph_rules.h"
#include "emulator/sgr.h"
#include "emulator/text_run.h"

namespace mivo {

namespace {

// The byte names and classes of the tables, defined once in glyph_rules.h.
using namespace glyph_rules;  // NOLINT(google-build-using-namespace)


// The rows of CsiParams's table, and the row each byte takes.
enum class CsiRow : std::uint8_t { kEscape, kDigit, kSeparator, kFinal, kOther };

constexpr CsiRow CsiRowOf(std::uint8_t c) {
  switch (c) {
    case kEsc:
      return CsiRow::kEscape;
    case '0': case '1': case '2': case '3': case '4':
    case '5': case '6': case '7': case '8': case '9':
      return CsiRow::kDigit;
    case ';':
      return CsiRow::kSeparator;
    // The final bytes: each names a command that ExecuteCsi carries out.
    case '@': case 'A': case 'B': case 'C': case 'D': case 'H': case 'J': case 'K':
    case 'L': case 'M': case 'P': case 'f': case 'm': case 's': case 'u':
      return CsiRow::kFinal;
    default:
      return CsiRow::kOther;
  }
}

// The same rows looked up by byte: one load for each parameter byte.
constexpr std::array<CsiRow, 256> kCsiRows = [] {
  std::array<CsiRow, 256> rows{};
  for (int c = 0; c < 256; ++c) rows[c] = CsiRowOf(static_cast<std::uint8_t>(c));
  return rows;
}();

constexpr std::uint8_t Add8(int a, int b) { return static_cast<std::uint8_t>(a + b); }

// The colour memo finds parameter bytes sixteen at a time by this same rule.
constexpr bool ParamBytesAgree() {
  for (int c = 0; c < 256; ++c) {
    const bool memo = static_cast<std::uint8_t>(c - '0') <= 9 || c == ';';
    if (memo != (kCsiRows[c] == CsiRow::kDigit || kCsiRows[c] == CsiRow::kSeparator)) return false;
  }
  return true;
}
static_assert(ParamBytesAgree(), "the colour memo and CsiParams agree on parameter bytes");

// The combined effect of the colour string of length parameter bytes at p
// (digits and separators only); false when it holds reverse.
[[maybe_unused]] bool ColourStringEffect(const std::uint8_t* p, int length, SgrEffect& effect) {
  SgrEffect e{0xFF, 0x00};
  std::uint8_t value = 0;
  for (int k = 0; k <= length; ++k) {
    if (k < length && kCsiRows[p[k]] == CsiRow::kDigit) {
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

}  // namespace

Emulator::Emulator(Console& console, ScreenAccess& screen, MusicSink* music)
    : console_(console), screen_(screen), music_(music) {}

Emulator::~Emulator() = default;

void Emulator::EmulatorReset() {
  saved_column_ = 0;
  saved_row_ = 0;
  state_ = State::kGround;
  emulator_attr_ = 3;
  console_.SetTextAttr(3);
  insert_mode_ = false;
  music_buffer_.clear();
}

inline std::size_t Emulator::Step(const std::uint8_t* bytes, std::size_t n) {
  const std::uint8_t ch = bytes[0];
  switch (state_) {
    case State::kGround: return Ground(bytes, n);
    case State::kEscape: Escape(ch); break;
    case State::kCsiParams: return CsiParams(bytes, n);
    case State::kRepeatChar: RepeatChar(ch); break;
    case State::kRepeatCount: RepeatCount(ch); break;
    case State::kAvatarCommand: AvatarCommand(ch); break;
    case State::kAvatarAttr: AvatarAttr(ch); break;
    case State::kAvatarGotoRow: AvatarGotoRow(ch); break;
    case State::kAvatarGotoColumn: AvatarGotoColumn(ch); break;
    case State::kAvatarArgs: AvatarArgs(ch); break;
    case State::kMusicStart: MusicStart(ch); break;
    case State::kMusicText: MusicText(ch); break;
  }
  return 1;
}

void Emulator::EmulatorPutChar(std::uint8_t ch) { Step(&ch, 1); }

void Emulator::PutBytes(const std::uint8_t* bytes, std::size_t n) {
  if (n == 0) return;
  console_.CheckBreak();
  for (std::size_t i = 0; i < n;)
    i += state_ == State::kGround && !insert_mode_ ? PageGround(bytes + i, n - i)
                                                   : Step(bytes + i, n - i);
}

// Ground on the buffer path, outside insert mode: the rows of Ground's table
// and of the console's Write carried out with the cursor, attribute and row
// in locals, and an ANSI sequence that lies whole in the buffer carried out
// on the spot. Whatever leaves Ground goes to the state functions, the locals
// written back first. Takes at least one byte; returns how many.
std::size_t Emulator::PageGround(const std::uint8_t* bytes, std::size_t n) {
  Screen& s = console_.GetScreen();
  const int left = console_.WindowLeft();
  const int top = console_.WindowTop();
  const int right = console_.WindowRight();
  const int bottom = console_.WindowBottom();
  int col = 0, row = 0;
  CellWord attr = 0;
  CellWord* line = nullptr;  // the cursor's row
  // False when the cursor is outside the window (or the window off the
  // grid): the byte-by-byte rules then decide.
  const auto load = [&] {
    col = s.CursorColumn();
    row = s.CursorRow();
    attr = static_cast<CellWord>(console_.TextAttr() << 8);
    if (col < left || col > right || row < top || row > bottom || !s.OnScreen(right, bottom))
      return false;
    line = s.RowCells(row);
    return true;
  };
  const auto store = [&] { s.SetCursor(col, row); };
  const auto line_feed = [&] {
    if (row < bottom)
      ++row;
    else
      console_.ScrollWindowUp();
    line = s.RowCells(row);
  };
  if (!load()) return Step(bytes, n);

  std::size_t i = 0;
  while (i < n) {
    const std::uint8_t ch = bytes[i];
    if (ch >= 32) {
      const std::size_t room = std::min(n - i, static_cast<std::size_t>(right - col + 1));
      const std::size_t k = text_run::Draw(bytes + i, room, n - i, attr, line + (col - 1));
      i += k;
      col += static_cast<int>(k);
      if (col > right) {
        col = left;
        line_feed();
      }
      continue;
    }
    ++i;
    switch (GroundRowOf(ch)) {
      case GroundRow::kText:
        if (Console::IsGlyph(ch)) {
          line[col - 1] = static_cast<CellWord>(attr | ch);
          if (++col > right) {
            col = left;
            line_feed();
          }
        } else if (ch == kReturn) {
          col = left;
        } else if (ch == kLineFeed) {
          line_feed();
        } else {  // BEL and BS
          store();
          console_.Write(ch);
          col = s.CursorColumn();
        }
        continue;
      case GroundRow::kEscape:
        if (i < n && bytes[i] == '[') {
#if defined(__SSE2__)
          // Colours, the most frequent by far: a string met before has its
          // effect remembered.
          ColourMemo::Key key;
          if (n - i > ColourMemo::kReadable && ColourMemo::Measure(bytes + i + 1, key)) {
            SgrEffect effect;
            bool known = colour_memo_.Find(key, effect);
            if (!known && ColourStringEffect(bytes + i + 1, key.length, effect)) {
              colour_memo_.Remember(key, effect);
              known = true;
            }
            if (known) {
              emulator_attr_ = Applied(emulator_attr_, effect);
              console_.SetTextAttr(emulator_attr_);
              attr = static_cast<CellWord>(emulator_attr_ << 8);
              i += static_cast<std::size_t>(key.length) + 2;
              continue;
            }
          }
#endif
          // Colours otherwise: each code applied as it ends,
          // for as long as the sequence is within its ten parameters.
          std::uint8_t a = emulator_attr_;
          std::uint8_t value = 0;
          std::size_t count = 1;
          std::size_t j = i + 1;
          for (; j < n; ++j) {
            const CsiRow r = kCsiRows[bytes[j]];
            if (r == CsiRow::kDigit) {
              value = static_cast<std::uint8_t>(value * 10 + bytes[j] - '0');
            } else if (r == CsiRow::kSeparator && count < kMaxParams) {
              a = SgrApplied(a, value);
              value = 0;
              ++count;
            } else {
              break;
            }
          }
          if (j < n && bytes[j] == 'm') {
            emulator_attr_ = SgrApplied(a, value);
            console_.SetTextAttr(emulator_attr_);
            attr = static_cast<CellWord>(emulator_attr_ << 8);
            i = j + 1;
            continue;
          }
          // Any other sequence: its parameters as CsiParams collects them.
          StartCsi();
          j = i + 1 + CollectParams(bytes + i + 1, n - i - 1);
          if (j < n && kCsiRows[bytes[j]] == CsiRow::kFinal) {
            i = j + 1;
            store();
            ExecuteCsi(bytes[j]);
            if (state_ != State::kGround || !load()) return i;
            continue;
          }
          // Cut by the buffer's end, or a byte that is no final: CsiParams
          // goes on from there.
          store();
          return j;
        }
        store();
        state_ = State::kEscape;
        return i;
      case GroundRow::kTab:
        store();
        Tab();
        if (!load()) return i;
        continue;
      case GroundRow::kFormFeed:
        store();
        EmulatorClear();
        if (!load()) return i;
        continue;
      case GroundRow::kRepeat:
        // ^Y with a glyph and its count in the buffer: rows filled at once.
        if (i + 1 < n && bytes[i] >= 32) {
          params_[1] = bytes[i];
          const auto cell = static_cast<CellWord>(attr | bytes[i]);
          for (int left_over = bytes[i + 1]; left_over > 0;) {
            const int m = std::min(left_over, right - col + 1);
            FillCells(line + (col - 1), static_cast<std::size_t>(m), cell);
            left_over -= m;
            col += m;
            if (col > right) {
              col = left;
              line_feed();
            }
          }
          i += 2;
          continue;
        }
        store();
        state_ = State::kRepeatChar;
        return i;
      case GroundRow::kAvatar:
        if (i + 1 < n && bytes[i] == 1) {  // ^V^A: the attribute
          emulator_attr_ = bytes[i + 1];
          console_.SetTextAttr(emulator_attr_);
          attr = static_cast<CellWord>(emulator_attr_ << 8);
          i += 2;
          continue;
        }
        store();
        state_ = State::kAvatarCommand;
        return i;
    }
  }
  store();
  return n;
}

// --- States ---

// Takes bytes for as long as the machine stays in Ground.
inline std::size_t Emulator::Ground(const std::uint8_t* bytes, std::size_t n) {
  std::size_t i = 0;
  while (i < n) {
    switch (GroundRowOf(bytes[i])) {
      case GroundRow::kTab: Tab(); break;
      case GroundRow::kEscape: state_ = State::kEscape; return i + 1;
      case GroundRow::kFormFeed: EmulatorClear(); break;
      case GroundRow::kRepeat: state_ = State::kRepeatChar; return i + 1;
      case GroundRow::kAvatar: state_ = State::kAvatarCommand; return i + 1;
      case GroundRow::kText: i += PutText(bytes + i, n - i); continue;
    }
    ++i;
  }
  return n;
}

inline void Emulator::Escape(std::uint8_t ch) {
  switch (ch) {
    case kEsc:  // the earlier ESC is shown as a character
      PutPlain(kEsc);
      break;
    case '[':
      StartCsi();
      break;
    case kFormFeed:
      EmulatorClear();
      break;
    case kCtrlY:
      PutPlain(kEsc);
      state_ = State::kRepeatChar;
      break;
    case kCtrlV:
      PutPlain(kEsc);
      state_ = State::kAvatarCommand;
      break;
    default:  // TAB included: shown as its glyph
      PutPlain(kEsc);
      PutPlain(ch);
      state_ = State::kGround;
      break;
  }
}

void Emulator::StartCsi() {
  param_count_ = 1;
  for (std::size_t i = 1; i <= kMaxParams; ++i) params_[i] = 0;
  state_ = State::kCsiParams;
}

// Takes bytes for as long as the machine stays in CsiParams. The rows do
// not overlap; digits and separators, the two that stay and most of the
// bytes, are collected first.
inline std::size_t Emulator::CsiParams(const std::uint8_t* bytes, std::size_t n) {
  const std::size_t i = CollectParams(bytes, n);
  if (i == n) return n;
  const std::uint8_t ch = bytes[i];
  const CsiRow row = kCsiRows[ch];
  if (row == CsiRow::kFinal) {
    ExecuteCsi(ch);
  } else if (row == CsiRow::kEscape) {  // the parameters collected so far are dropped unseen
    PutPlain(kEsc);
    PutPlain('[');
    state_ = State::kEscape;
  } else {  // any other byte: the sequence is abandoned, nothing drawn
    state_ = State::kGround;
  }
  return i + 1;
}

// CsiParams's digit and separator rows for the leading bytes that take
// them, with the parameter being collected held in a local; returns how many.
inline std::size_t Emulator::CollectParams(const std::uint8_t* bytes, std::size_t n) {
  std::uint8_t count = param_count_;
  std::uint8_t value = params_[count];
  std::size_t i = 0;
  for (; i < n; ++i) {
    const std::uint8_t ch = bytes[i];
    const CsiRow row = kCsiRows[ch];
    if (row == CsiRow::kDigit) {
      value = static_cast<std::uint8_t>(value * 10 + ch - '0');  // modulo 256
    } else if (row == CsiRow::kSeparator) {  // the next parameter; an eleventh runs into the tenth
      params_[count] = value;
      if (count < kMaxParams) ++count;
      value = params_[count];
    } else {
      break;
    }
  }
  params_[count] = value;
  param_count_ = count;
  return i;
}

void Emulator::RepeatChar(std::uint8_t ch) {
  params_[1] = ch;
  state_ = State::kRepeatCount;
}

void Emulator::RepeatCount(std::uint8_t ch) {
  std::array<std::uint8_t, 255> run;
  std::fill_n(run.begin(), ch, params_[1]);
  PutPlain(run.data(), ch);
  state_ = State::kGround;
}

void Emulator::AvatarCommand(std::uint8_t ch) {
  // Every command but ^V^I and ^V^Y ends insert mode; a byte that names no
  // command is ignored and leaves it alone.
  auto args = [this](PendingCommand command, std::uint8_t count) {
    pending_command_ = command;
    args_left_ = count;
    param_count_ = 1;
    state_ = State::kAvatarArgs;
  };
  switch (ch) {
    case 1:  // ^A set attribute
      state_ = State::kAvatarAttr;
      return;
    case 2:  // ^B blink on
      emulator_attr_ |= 0x80;
      console_.SetTextAttr(emulator_attr_);
      insert_mode_ = false;
      break;
    case 3:  // ^C cursor up
      if (Row() > 1) console_.MoveCursor(Column(), Row() - 1);
      insert_mode_ = false;
      break;
    case 4:  // ^D cursor down, no scrolling
      console_.MoveCursor(Column(), Add8(Row(), 1));
      insert_mode_ = false;
      break;
    case 5:  // ^E cursor right
      console_.MoveCursor(Add8(Column(), 1), Row());
      insert_mode_ = false;
      break;
    case 6:  // ^F cursor left
      if (Column() > 1) console_.MoveCursor(Column() - 1, Row());
      insert_mode_ = false;
      break;
    case 7:  // ^G clear to end of line
      console_.EraseToLineEnd();
      insert_mode_ = false;
      break;
    case 8:  // ^H cursor position: row, then column
      state_ = State::kAvatarGotoRow;
      return;
    case 9:  // ^I insert mode on
      insert_mode_ = true;
      break;
    case 10:  // ^J scroll area up
      args(PendingCommand::kScrollUp, 5);
      insert_mode_ = false;
      return;
    case 11:  // ^K scroll area down
      args(PendingCommand::kScrollDown, 5);
      insert_mode_ = false;
      return;
    case 12:  // ^L clear area
      args(PendingCommand::kClearArea, 3);
      insert_mode_ = false;
      return;
    case 13:  // ^M fill area
      args(PendingCommand::kFillArea, 4);
      insert_mode_ = false;
      return;
    case 14:  // ^N delete character
      screen_.DeleteChar(ScreenColumn(Column()), ScreenRow(Row()));
      insert_mode_ = false;
      break;
    case 25:  // ^Y repeat pattern; insert mode unchanged
      args(PendingCommand::kPatternLength, 1);
      return;
    default:  // no command: keep waiting for one
      return;
  }
  state_ = State::kGround;
}

void Emulator::AvatarAttr(std::uint8_t ch) {
  emulator_attr_ = ch;
  console_.SetTextAttr(ch);
  insert_mode_ = false;
  state_ = State::kGround;
}

void Emulator::AvatarGotoRow(std::uint8_t ch) {
  params_[1] = ch;
  state_ = State::kAvatarGotoColumn;
}

void Emulator::AvatarGotoColumn(std::uint8_t ch) {
  console_.MoveCursor(ch, params_[1]);
  insert_mode_ = false;
  state_ = State::kGround;
}

void Emulator::AvatarArgs(std::uint8_t ch) {
  // The 201st and later argument bytes of one command replace entry 200.
  params_[param_count_] = ch;
  if (param_count_ < kMaxArgs) ++param_count_;
  --args_left_;
  if (args_left_ != 0) return;
  state_ = State::kGround;
  CarryOutAvatarCommand(ch);
}

void Emulator::CarryOutAvatarCommand(std::uint8_t last) {
  const std::uint8_t* p = params_.data();
  switch (pending_command_) {
    case PendingCommand::kScrollUp:  // lines, top, left, bottom, right
      screen_.ScrollUp(p[3], p[2], p[5], p[4], p[1]);
      break;
    case PendingCommand::kScrollDown:
      screen_.ScrollDown(p[3], p[2], p[5], p[4], p[1]);
      break;
    case PendingCommand::kClearArea: {  // attribute, rows, columns
      console_.SetTextAttr(p[1]);
      const std::uint8_t c = Column(), r = Row();
      screen_.FillArea(c, r, Add8(c, p[3]), Add8(r, p[2]), ' ');
      break;
    }
    case PendingCommand::kFillArea: {  // attribute, character, rows, columns
      console_.SetTextAttr(p[1]);
      const std::uint8_t c = Column(), r = Row();
      screen_.FillArea(c, r, Add8(c, p[4]), Add8(r, p[3]), p[2]);
      break;
    }
    case PendingCommand::kPatternLength: {
      // L + 1 pattern bytes and the count follow; when L + 2 comes to 0
      // modulo 256 the 8-bit counter runs round, 256 bytes.
      pending_command_ = PendingCommand::kPatternBody;
      args_left_ = Add8(p[1], 2);
      pattern_body_bytes_ = args_left_ == 0 ? 256 : args_left_;
      state_ = State::kAvatarArgs;
      break;
    }
    case PendingCommand::kPatternBody: {
      // The count is the last byte received. Only pattern bytes that still
      // stand in the buffer are written: entries 2 to 199 at most, as entry
      // 200 is overwritten by the count when the pattern runs that far.
      repeats_left_ = last;
      std::size_t length = static_cast<std::size_t>(p[1]) + 1;
      if (length > static_cast<std::size_t>(pattern_body_bytes_ - 1))
        length = static_cast<std::size_t>(pattern_body_bytes_ - 1);
      if (length > kMaxArgs - 2) length = kMaxArgs - 2;
      for (; repeats_left_ > 0; --repeats_left_)
        for (std::size_t i = 0; i < length; ++i) console_.Write(p[2 + i]);
      break;
    }
  }
}

void Emulator::MusicStart(std::uint8_t ch) {
  // Only an upper-case F or B is dropped: the foreground/background prefix.
  if (ch == 'F' || ch == 'B') {
    state_ = State::kMusicText;
    return;
  }
  state_ = State::kMusicText;
  MusicByte(AsciiUpper(ch));
}

void Emulator::MusicText(std::uint8_t ch) { MusicByte(AsciiUpper(ch)); }

// --- Shared steps ---

void Emulator::MusicByte(std::uint8_t c) {
  switch (c) {
    case kEsc:
      state_ = State::kEscape;
      break;
    case kCtrlN:
      state_ = State::kGround;
      break;
    case kReturn:  // the string goes on after the piece
      FlushMusic();
      return;
    case kLineFeed:
      return;
    default:
      if (!InMusicCharSet(c)) {
        state_ = State::kGround;  // the ending byte is not drawn
        break;
      }
      if (music_buffer_.size() >= kMusicPiece) FlushMusic();
      music_buffer_.push_back(c);
      return;
  }
  FlushMusic();
}

void Emulator::FlushMusic() {
  if (music_buffer_.empty()) return;
  if (music_ != nullptr) music_->PlayMusic(music_buffer_);
  music_buffer_.clear();
}

// Ground's text row for the run of text bytes at the start of the buffer.
inline std::size_t Emulator::PutText(const std::uint8_t* bytes, std::size_t n) {
  std::size_t run = 1;
  while (run < n && GroundRowOf(bytes[run]) == GroundRow::kText) ++run;
  PutPlain(bytes, run);
  return run;
}

// Plain output: in insert mode the row first opens a cell for the byte, its
// glyph, which the console then draws or acts on.
inline void Emulator::PutPlain(std::uint8_t ch) {
  if (insert_mode_) screen_.InsertChar(ScreenColumn(Column()), ScreenRow(Row()), ch);
  console_.WriteChar(ch);
}

// PutPlain for each byte in turn; outside insert mode a run goes to the
// console in one call.
inline void Emulator::PutPlain(const std::uint8_t* bytes, std::size_t n) {
  if (insert_mode_ || n == 1) {
    for (std::size_t i = 0; i < n; ++i) PutPlain(bytes[i]);
  } else {
    console_.WriteBytes(bytes, n);
  }
}

void Emulator::EmulatorClear() {
  state_ = State::kGround;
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
