// The emulator's byte-driven state machine: one function per state, each a
// switch over the byte classes of that state's table, first match first.
#include "emulator/emulator.h"

#include "console/ascii.h"

namespace mivo {

namespace {

constexpr std::uint8_t kTab = 9;
constexpr std::uint8_t kLineFeed = 10;
constexpr std::uint8_t kFormFeed = 12;
constexpr std::uint8_t kReturn = 13;
constexpr std::uint8_t kCtrlN = 14;
constexpr std::uint8_t kCtrlV = 22;
constexpr std::uint8_t kCtrlY = 25;
constexpr std::uint8_t kEsc = 27;

// MusicCharSet, tested after conversion to upper case; M is not a member.
constexpr bool InMusicCharSet(std::uint8_t c) {
  switch (c) {
    case ' ': case '#': case '+': case '-': case '.':
    case '0': case '1': case '2': case '3': case '4':
    case '5': case '6': case '7': case '8': case '9':
    case '<': case '>':
    case 'A': case 'B': case 'C': case 'D': case 'E': case 'F': case 'G':
    case 'L': case 'N': case 'O': case 'P': case 'S': case 'T':
      return true;
    default:
      return false;
  }
}

// Every byte that Ground draws: all but TAB, ESC, FF, ^Y and ^V.
constexpr bool IsGroundText(std::uint8_t c) {
  return c >= 32 || (c != kTab && c != kEsc && c != kFormFeed && c != kCtrlY && c != kCtrlV);
}

constexpr std::uint8_t Add8(int a, int b) { return static_cast<std::uint8_t>(a + b); }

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

void Emulator::Step(std::uint8_t ch) {
  // The three states of ANSI text first: tested in turn, they are cheaper
  // than a jump through the table.
  if (state_ == State::kGround) return Ground(ch);
  if (state_ == State::kCsiParams) {
    CsiParams(&ch, 1);
    return;
  }
  switch (state_) {
    case State::kGround: Ground(ch); break;
    case State::kEscape: Escape(ch); break;
    case State::kCsiParams: CsiParams(ch); break;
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
}

void Emulator::PutBytes(const std::uint8_t* bytes, std::size_t n) {
  std::size_t i = 0;
  while (i < n) {
    // Bytes that Ground hands to PutPlain, outside insert mode, go to the
    // console as one run.
    if (state_ == State::kGround && !insert_mode_ && IsGroundText(bytes[i])) {
      std::size_t end = i + 1;
      while (end < n && IsGroundText(bytes[end])) ++end;
      console_.WriteBytes(bytes + i, end - i);
      i = end;
      continue;
    }
    if (state_ == State::kCsiParams) {
      i += CsiParams(bytes + i, n - i);
      continue;
    }
    // ESC [ from Ground, the start of most sequences: Ground's and Escape's
    // rows for the two bytes taken at once.
    if (state_ == State::kGround && bytes[i] == kEsc && i + 1 < n && bytes[i + 1] == '[') {
      param_count_ = 1;
      for (std::size_t p = 1; p <= kMaxParams; ++p) params_[p] = 0;
      state_ = State::kCsiParams;
      i += 2;
      continue;
    }
    Step(bytes[i++]);
  }
}

// --- States ---

void Emulator::Ground(std::uint8_t ch) {
  if (ch >= 32) return PutPlain(ch);  // text, most bytes of all
  switch (ch) {
    case kTab: Tab(); break;
    case kEsc: state_ = State::kEscape; break;
    case kFormFeed: EmulatorClear(); break;
    case kCtrlY: state_ = State::kRepeatChar; break;
    case kCtrlV: state_ = State::kAvatarCommand; break;
    default: PutPlain(ch); break;
  }
}

void Emulator::Escape(std::uint8_t ch) {
  switch (ch) {
    case kEsc:  // the earlier ESC is shown as a character
      PutPlain(kEsc);
      break;
    case '[':
      param_count_ = 1;
      for (std::size_t i = 1; i <= kMaxParams; ++i) params_[i] = 0;
      state_ = State::kCsiParams;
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

std::size_t Emulator::CsiParams(const std::uint8_t* bytes, std::size_t n) {
  // The rows that stay in this state, digits and the separator, are taken
  // as one run with the parameter being collected held in locals: the same
  // AddParamDigit and ExecuteCsi(';') rules, without a round trip through
  // memory for every byte.
  std::uint8_t count = param_count_;
  std::uint8_t value = params_[count];
  std::size_t i = 0;
  for (; i < n; ++i) {
    const std::uint8_t ch = bytes[i];
    if (ch >= '0' && ch <= '9') {
      value = static_cast<std::uint8_t>(value * 10 + ch - '0');
    } else if (ch == ';') {
      params_[count] = value;
      if (count < kMaxParams) ++count;
      value = params_[count];
    } else {
      break;
    }
  }
  params_[count] = value;
  param_count_ = count;
  if (i == n) return n;
  CsiParams(bytes[i]);
  return i + 1;
}

void Emulator::CsiParams(std::uint8_t ch) {
  switch (ch) {
    case kEsc:  // the parameters collected so far are dropped unseen
      PutPlain(kEsc);
      PutPlain('[');
      state_ = State::kEscape;
      break;
    case '0': case '1': case '2': case '3': case '4':
    case '5': case '6': case '7': case '8': case '9':
      AddParamDigit(ch);
      break;
    // CsiFinalSet
    case ';': case '@': case 'A': case 'B': case 'C': case 'D': case 'H': case 'J':
    case 'K': case 'L': case 'M': case 'P': case 'f': case 'm': case 's': case 'u':
      ExecuteCsi(ch);
      break;
    default:  // any other final: the sequence is abandoned, nothing drawn
      state_ = State::kGround;
      break;
  }
}

void Emulator::RepeatChar(std::uint8_t ch) {
  params_[1] = ch;
  state_ = State::kRepeatCount;
}

void Emulator::RepeatCount(std::uint8_t ch) {
  const std::uint8_t repeated = params_[1];
  for (int i = 0; i < ch; ++i) PutPlain(repeated);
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
      // L + 1 pattern bytes and the count follow; an ArgsLeft of 0 runs the
      // 8-bit counter round, 256 bytes.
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

void Emulator::PutPlain(std::uint8_t ch) {
  if (insert_mode_) screen_.InsertChar(ScreenColumn(Column()), ScreenRow(Row()), ch);
  console_.WriteChar(ch);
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

void Emulator::AddParamDigit(std::uint8_t digit) {
  params_[param_count_] = static_cast<std::uint8_t>(params_[param_count_] * 10 + digit - '0');
}

std::uint8_t Emulator::ScreenColumn(std::uint8_t column) const {
  return Add8(column, console_.WindowLeft() - 1);
}

std::uint8_t Emulator::ScreenRow(std::uint8_t row) const {
  return Add8(row, console_.WindowTop() - 1);
}

}  // namespace mivo
