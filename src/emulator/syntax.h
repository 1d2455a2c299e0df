// The byte grammar of ANSI, AVATAR and ANSI music, with no meanings: one
// function per state, each going through the rows of that state's table,
// turning bytes into events for a consumer. The consumer is a template
// parameter, so its handlers are inlined into the state loops.
//
// Every byte fed is reported exactly once, as it is on the wire: in a text
// run (bytes from 32 up in Ground), as a control byte (one below 32 in
// Ground that opens nothing), or in a sequence span (every byte of an escape
// sequence, AVATAR command, ^Y repeat or music string, the byte that ends
// one included). A sequence's meaning follows its last span: a CSI with its
// parameters and final byte, an AVATAR command with its arguments, a ^Y
// repeat, a piece of music, or the bytes that an unfinished sequence leaves
// to be shown as they are. Spans of text and of sequences point into the
// bytes fed.
//
// A consumer has these members (the trace in the syntax test is one):
//   void Text(const std::uint8_t* p, std::size_t n, std::size_t readable);
//       n >= 1 bytes from 32 up; readable >= n bytes may be read at p.
//   (optional) std::size_t TextRun(const std::uint8_t* p, std::size_t n);
//       instead of Text: takes the run of bytes from 32 up at the start of
//       p[0..n) (p[0] is one), all n readable, and returns its length.
//   void Control(std::uint8_t c);
//   void EscapeOpens();
//       an escape sequence opens: the span of its ESC comes next. Whatever
//       it becomes (a CSI, bytes shown, a music string, ...) is told after
//       its last span; the ESC that ends a music string opens one too.
//   void Sequence(const std::uint8_t* p, std::size_t n);
//   void Csi(const CsiArgs& args, std::uint8_t final);
//   void AvatarOpens();
//       an AVATAR command (^V) or a ^Y repeat opens: the span of its first
//       byte comes next, its meaning after its last.
//   void AvatarBegins(std::uint8_t command);
//       the command byte of an AVATAR command whose arguments follow.
//   void Avatar(std::uint8_t command, const std::uint8_t* args, std::size_t n);
//       command 1..14 but ^Y; args: its argument bytes (attribute; row and
//       column; lines, top, left, bottom, right; ...).
//   void AvatarPattern(const std::uint8_t* pattern, std::size_t n, std::uint8_t count);
//   void Repeat(std::uint8_t ch, std::uint8_t count);
//   void MusicBegins();
//       the sequence the last EscapeOpens opened is a music string (its
//       spans so far ESC, [, the parameter and M, maybe in several).
//   void Music(const CountedString& piece);
//   void MusicEnds();
//       after the span of the byte that ends the string (an ending ESC is
//       the next sequence's, and comes after) and its last piece.
//   void Shown(const std::uint8_t* p, std::size_t n);
//       bytes that an unfinished sequence leaves to be drawn as they are.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "base/ascii.h"
#include "base/counted_string.h"
#include "emulator/byte_runs.h"
#include "emulator/glyph_rules.h"

namespace mivo {

namespace syntax {

constexpr std::size_t kMaxParams = 10;
constexpr std::size_t kMaxArgs = 200;
constexpr std::size_t kMusicPiece = 121;

// The rows of CsiParams's table, and the row each byte takes.
enum class CsiRow : std::uint8_t { kEscape, kDigit, kSeparator, kFinal, kOther };

constexpr CsiRow CsiRowOf(std::uint8_t c) {
  switch (c) {
    case glyph_rules::kEsc:
      return CsiRow::kEscape;
    case '0': case '1': case '2': case '3': case '4':
    case '5': case '6': case '7': case '8': case '9':
      return CsiRow::kDigit;
    case ';':
      return CsiRow::kSeparator;
    // The final bytes: each names a command.
    case '@': case 'A': case 'B': case 'C': case 'D': case 'H': case 'J': case 'K':
    case 'L': case 'M': case 'P': case 'f': case 'm': case 's': case 'u':
      return CsiRow::kFinal;
    default:
      return CsiRow::kOther;
  }
}

// The same rows looked up by byte: one load for each parameter byte.
inline constexpr std::array<CsiRow, 256> kCsiRows = [] {
  std::array<CsiRow, 256> rows{};
  for (int c = 0; c < 256; ++c) rows[c] = CsiRowOf(static_cast<std::uint8_t>(c));
  return rows;
}();

constexpr bool IsParamByte(std::uint8_t c) {
  return kCsiRows[c] == CsiRow::kDigit || kCsiRows[c] == CsiRow::kSeparator;
}

// Ground's cases are the rows of glyph_rules.h: ESC, ^Y and ^V open
// something, every other control byte is one.
constexpr bool GroundCasesAreTheRows() {
  using namespace glyph_rules;  // NOLINT(google-build-using-namespace)
  for (int c = 0; c < 32; ++c) {
    const GroundRow row = GroundRowOf(static_cast<std::uint8_t>(c));
    const bool as_cased = c == kEsc     ? row == GroundRow::kEscape
                          : c == kCtrlY ? row == GroundRow::kRepeat
                          : c == kCtrlV ? row == GroundRow::kAvatar
                                        : row == GroundRow::kTab || row == GroundRow::kFormFeed ||
                                              row == GroundRow::kText;
    if (!as_cased) return false;
  }
  return true;
}
static_assert(GroundCasesAreTheRows());

// The run finders (byte_runs.h) look for the same classes as the tables.
constexpr bool RunsMatchTheTables() {
  for (int c = 0; c < 256; ++c) {
    const auto b = static_cast<std::uint8_t>(c);
    if (IsParamRunByte(b) != IsParamByte(b)) return false;
    if (IsTextRunByte(b) && !glyph_rules::IsGroundText(b)) return false;
  }
  return true;
}
static_assert(RunsMatchTheTables());

// What an AVATAR command byte waits for before the command's meaning.
enum class AvatarWaits : std::uint8_t {
  kCommand,        // no command: the next byte may be one
  kNothing,        // nothing: the command is whole
  kArguments,      // its argument bytes
  kPatternLength,  // the pattern's length, then the pattern and its count
};

struct AvatarCommandRow {
  std::uint8_t command;
  std::uint8_t args;  // argument bytes it waits for (the length's one for a pattern)
  AvatarWaits waits;
};

// AVATAR's commands, a row each, after ^V.
inline constexpr AvatarCommandRow kAvatarCommands[] = {
    {1, 1, AvatarWaits::kArguments},       // attribute
    {2, 0, AvatarWaits::kNothing},         // blink on
    {3, 0, AvatarWaits::kNothing},         // cursor up
    {4, 0, AvatarWaits::kNothing},         // cursor down
    {5, 0, AvatarWaits::kNothing},         // cursor right
    {6, 0, AvatarWaits::kNothing},         // cursor left
    {7, 0, AvatarWaits::kNothing},         // clear to end of line
    {8, 2, AvatarWaits::kArguments},       // cursor position: row, column
    {9, 0, AvatarWaits::kNothing},         // insert mode
    {10, 5, AvatarWaits::kArguments},      // scroll area up: lines, top, left, bottom, right
    {11, 5, AvatarWaits::kArguments},      // scroll area down: the same
    {12, 3, AvatarWaits::kArguments},      // clear area: attribute, rows, columns
    {13, 4, AvatarWaits::kArguments},      // fill area: attribute, character, rows, columns
    {14, 0, AvatarWaits::kNothing},        // delete character
    {25, 1, AvatarWaits::kPatternLength},  // repeat pattern: its length, the pattern, the count
};

// The same rows looked up by byte; a byte with no row of its own is no
// command.
inline constexpr std::array<AvatarCommandRow, 256> kAvatarRows = [] {
  std::array<AvatarCommandRow, 256> rows{};
  for (int c = 0; c < 256; ++c) rows[c] = {static_cast<std::uint8_t>(c), 0, AvatarWaits::kCommand};
  for (const AvatarCommandRow& row : kAvatarCommands) rows[row.command] = row;
  return rows;
}();

// Parameter values, numbered from 1 as the commands count them.
using Params = std::array<std::uint8_t, kMaxArgs + 1>;

// Digits and separators at the start of bytes[0..n) into values, going on
// from parameter count, whose value so far is values[count]; returns how
// many bytes it took. Values are kept modulo 256; an eleventh parameter
// runs into the tenth.
MIVO_INLINE std::size_t CollectParams(const std::uint8_t* bytes, std::size_t n, Params& values,
                                 std::uint8_t& count) {
  std::uint8_t k = count;
  std::uint8_t value = values[k];
  std::size_t i = 0;
  for (; i < n; ++i) {
    const std::uint8_t ch = bytes[i];
    const CsiRow row = kCsiRows[ch];
    if (row == CsiRow::kDigit) {
      value = static_cast<std::uint8_t>(value * 10 + ch - '0');
    } else if (row == CsiRow::kSeparator) {
      values[k] = value;
      if (k < kMaxParams) ++k;
      value = values[k];
    } else {
      break;
    }
  }
  values[k] = value;
  count = k;
  return i;
}

// A CSI's parameters: their bytes as received when the whole sequence lay in
// one buffer (values then not worked out), else their values.
struct CsiArgs {
  const std::uint8_t* text;  // nullptr when the values are given
  std::size_t length;        // parameter bytes at text; text[length] is the final
  std::size_t readable;      // bytes that may be read at text (> length)
  const Params* values;      // when text is nullptr
  std::uint8_t count;        // parameters in values

  // The values, worked out into scratch when only the text is given;
  // returns the count.
  std::uint8_t Values(Params& scratch, const Params*& out) const {
    if (text == nullptr) {
      out = values;
      return count;
    }
    for (std::size_t i = 1; i <= kMaxParams; ++i) scratch[i] = 0;
    std::uint8_t k = 1;
    CollectParams(text, length, scratch, k);
    out = &scratch;
    return k;
  }
};

// False when no AVATAR command or ^Y repeat can open in bytes[0..n) fed from
// Ground: neither ^V nor ^Y is among them. (One already open goes on
// whatever the bytes are.)
inline bool MayOpenAvatar(const std::uint8_t* bytes, std::size_t n) {
  return std::memchr(bytes, glyph_rules::kCtrlV, n) != nullptr ||
         std::memchr(bytes, glyph_rules::kCtrlY, n) != nullptr;
}

// A consumer's handlers for the events it takes no notice of: a consumer
// derives from it and declares only the handlers it needs.
struct IgnoreEvents {
  void Text(const std::uint8_t*, std::size_t, std::size_t) {}
  void Control(std::uint8_t) {}
  void EscapeOpens() {}
  void Sequence(const std::uint8_t*, std::size_t) {}
  void Csi(const CsiArgs&, std::uint8_t) {}
  void AvatarOpens() {}
  void AvatarBegins(std::uint8_t) {}
  void Avatar(std::uint8_t, const std::uint8_t*, std::size_t) {}
  void AvatarPattern(const std::uint8_t*, std::size_t, std::uint8_t) {}
  void Repeat(std::uint8_t, std::uint8_t) {}
  void MusicBegins() {}
  void Music(const CountedString&) {}
  void MusicEnds() {}
  void Shown(const std::uint8_t*, std::size_t) {}
};

}  // namespace syntax

class Syntax {
 public:
  using CsiArgs = syntax::CsiArgs;

  // True when no sequence, command or music string is open.
  bool InGround() const { return state_ == State::kGround; }
  // Collecting a music string.
  bool InMusic() const { return state_ == State::kMusicStart || state_ == State::kMusicText; }
  // In an escape sequence that has not yet said what it is (it may still
  // open a music string).
  bool InEscape() const { return state_ == State::kEscape || state_ == State::kCsiParams; }
  // Back to Ground, any music collected dropped.
  void Reset() {
    state_ = State::kGround;
    music_.clear();
  }

  // The events of one byte: text in Ground and parameter bytes are taken
  // here (the byte path, where the state loop's set-up would cost more than
  // the byte), the rest by the state functions.
  template <class Sink>
  void FeedByte(std::uint8_t ch, Sink& sink) {
    if (state_ == State::kGround && ch >= 32) {
      sink.Text(&ch, 1, 1);
    } else if (state_ == State::kCsiParams && syntax::IsParamByte(ch)) {
      syntax::CollectParams(&ch, 1, params_, param_count_);
      sink.Sequence(&ch, 1);
    } else {
      FeedCold(&ch, 1, sink);
    }
  }

  // The events of bytes[0..n), in order, to sink.
  template <class Sink>
  MIVO_INLINE void Feed(const std::uint8_t* bytes, std::size_t n, Sink& sink) {
    for (std::size_t i = 0; i < n;) i += Step(bytes + i, n - i, sink);
  }

 private:
  enum class State : std::uint8_t {
    kGround,
    kEscape,
    kCsiParams,
    kRepeatChar,
    kRepeatCount,
    kAvatarCommand,
    kAvatarArgs,
    kMusicStart,
    kMusicText,
  };
  enum class PendingCommand : std::uint8_t { kArguments, kPatternLength, kPatternBody };

  template <class Sink>
  [[gnu::noinline]] void FeedCold(const std::uint8_t* bytes, std::size_t n, Sink& sink) {
    Feed(bytes, n, sink);
  }

  // Hands n > 0 bytes to the function of the current state; returns how
  // many it took.
  template <class Sink>
  MIVO_INLINE std::size_t Step(const std::uint8_t* bytes, std::size_t n, Sink& sink) {
    switch (state_) {
      case State::kGround: return Ground(bytes, n, sink);
      case State::kEscape: Escape(bytes, sink); break;
      case State::kCsiParams: return CsiParams(bytes, n, sink);
      case State::kRepeatChar: RepeatChar(bytes, sink); break;
      case State::kRepeatCount: RepeatCount(bytes, sink); break;
      case State::kAvatarCommand: AvatarCommand(bytes, sink); break;
      case State::kAvatarArgs: AvatarArgs(bytes, sink); break;
      case State::kMusicStart: return MusicStart(bytes, n, sink);
      case State::kMusicText: return MusicText(bytes, n, sink);
    }
    return 1;
  }

  // Ground: takes bytes for as long as the machine stays in it. A sequence
  // that lies whole in the buffer (a CSI, ^V^A, ^Y with its glyph and count)
  // is taken on the spot, as the states it passes through would take it.
  template <class Sink>
  MIVO_INLINE std::size_t Ground(const std::uint8_t* bytes, std::size_t n, Sink& sink) {
    using namespace glyph_rules;  // NOLINT(google-build-using-namespace)
    std::size_t i = 0;
#if defined(__SSE2__)
    syntax::StopMasks stops;
#endif
    while (i < n) {
      const std::uint8_t ch = bytes[i];
      if (ch >= 32) {
#if defined(__SSE2__)
        // A run that ends within the bytes the masks hold is drawn with its
        // length known; a longer one the consumer may find as it takes it.
        const std::size_t offset = i - stops.at;
        const std::uint64_t left = offset < 64 ? stops.ctl >> offset : 0;
        if constexpr (requires { sink.TextRun(bytes, n); }) {
          if (left == 0) {
            i += sink.TextRun(bytes + i, n - i);
            continue;
          }
        }
        const std::size_t end = left != 0 ? i + static_cast<std::size_t>(__builtin_ctzll(left))
                                          : stops.End<&syntax::StopMasks::ctl>(bytes, n, i);
        sink.Text(bytes + i, end - i, n - i);
        i = end;
#else
        if constexpr (requires { sink.TextRun(bytes, n); }) {
          // The consumer finds the run's end as it takes the run: one pass.
          i += sink.TextRun(bytes + i, n - i);
        } else {
          const std::size_t k = syntax::TextRunLength(bytes + i, n - i);
          sink.Text(bytes + i, k, n - i);
          i += k;
        }
#endif
        continue;
      }
      // Ground's rows (glyph_rules.h) by their bytes: a switch on the row
      // would cost a second dispatch a control byte.
      switch (ch) {
        case kEsc:
          sink.EscapeOpens();
          if (i + 1 < n && bytes[i + 1] == '[') {
            const std::size_t at = i;
            i += 2;
#if defined(__SSE2__)
            const std::size_t j = i < n ? stops.End<&syntax::StopMasks::other>(bytes, n, i) : n;
#else
            const std::size_t j = i + syntax::ParamRunLength(bytes + i, n - i);
#endif
            // Colours first, the most frequent by far.
            if (j < n && bytes[j] == 'm') {
              sink.Sequence(bytes + at, j + 1 - at);
              sink.Csi(CsiArgs{bytes + i, j - i, n - i, nullptr, 0}, 'm');
              i = j + 1;
              continue;
            }
            if (j < n && syntax::kCsiRows[bytes[j]] == syntax::CsiRow::kFinal) {
              sink.Sequence(bytes + at, j + 1 - at);
              StartCsi();
              syntax::CollectParams(bytes + i, j - i, params_, param_count_);
              i = j + 1;
              if (!EndCsi(bytes[j], sink)) return i;
              continue;
            }
            // Cut by the buffer's end or ended by a byte that is no final:
            // CsiParams goes on from the parameters.
            sink.Sequence(bytes + at, 2);
            StartCsi();
            return i;
          }
          sink.Sequence(bytes + i, 1);
          state_ = State::kEscape;
          return i + 1;
        case kCtrlY:
          sink.AvatarOpens();
          if (i + 2 < n) {
            sink.Sequence(bytes + i, 3);
            sink.Repeat(bytes[i + 1], bytes[i + 2]);
            i += 3;
            continue;
          }
          sink.Sequence(bytes + i, 1);
          state_ = State::kRepeatChar;
          return i + 1;
        case kCtrlV:
          sink.AvatarOpens();
          if (i + 2 < n && bytes[i + 1] == 1) {
            sink.Sequence(bytes + i, 2);
            sink.AvatarBegins(1);
            sink.Sequence(bytes + i + 2, 1);
            sink.Avatar(1, bytes + i + 2, 1);
            i += 3;
            continue;
          }
          sink.Sequence(bytes + i, 1);
          state_ = State::kAvatarCommand;
          return i + 1;
        default:  // TAB, FF and the other control bytes: drawn, or acted on
          sink.Control(ch);
          ++i;
          continue;
      }
    }
    return n;
  }

  template <class Sink>
  void Escape(const std::uint8_t* at, Sink& sink) {
    using namespace glyph_rules;  // NOLINT(google-build-using-namespace)
    static constexpr std::uint8_t kShownEsc = kEsc;
    const std::uint8_t ch = *at;
    switch (ch) {
      case kEsc:  // the earlier ESC is shown as a character; this one opens anew
        sink.Shown(&kShownEsc, 1);
        sink.EscapeOpens();
        sink.Sequence(at, 1);
        break;
      case '[':
        sink.Sequence(at, 1);
        StartCsi();
        break;
      case kFormFeed:  // the ESC is dropped
        state_ = State::kGround;
        sink.Control(ch);
        break;
      case kCtrlY:
        sink.AvatarOpens();
        sink.Sequence(at, 1);
        sink.Shown(&kShownEsc, 1);
        state_ = State::kRepeatChar;
        break;
      case kCtrlV:
        sink.AvatarOpens();
        sink.Sequence(at, 1);
        sink.Shown(&kShownEsc, 1);
        state_ = State::kAvatarCommand;
        break;
      default: {  // TAB included: shown as its glyph
        sink.Sequence(at, 1);
        const std::uint8_t shown[2] = {kEsc, ch};
        state_ = State::kGround;
        sink.Shown(shown, 2);
        break;
      }
    }
  }

  MIVO_INLINE void StartCsi() {
    param_count_ = 1;
    for (std::size_t i = 1; i <= syntax::kMaxParams; ++i) params_[i] = 0;
    state_ = State::kCsiParams;
  }

  // Takes bytes for as long as the machine stays in CsiParams: digits and
  // separators, then the byte that ends them.
  template <class Sink>
  MIVO_INLINE std::size_t CsiParams(const std::uint8_t* bytes, std::size_t n, Sink& sink) {
    const std::size_t i = syntax::CollectParams(bytes, n, params_, param_count_);
    if (i == n) {
      sink.Sequence(bytes, n);
      return n;
    }
    const std::uint8_t ch = bytes[i];
    if (syntax::kCsiRows[ch] == syntax::CsiRow::kEscape) {
      // The parameters collected so far are dropped unseen, "ESC [" shown;
      // the ESC opens the next sequence.
      static constexpr std::uint8_t kShown[2] = {glyph_rules::kEsc, '['};
      if (i > 0) sink.Sequence(bytes, i);
      state_ = State::kEscape;
      sink.Shown(kShown, 2);
      sink.EscapeOpens();
      sink.Sequence(bytes + i, 1);
      return i + 1;
    }
    sink.Sequence(bytes, i + 1);
    if (syntax::kCsiRows[ch] == syntax::CsiRow::kFinal)
      EndCsi(ch, sink);
    else  // any other byte: the sequence is abandoned, nothing shown
      state_ = State::kGround;
    return i + 1;
  }

  // A final byte after the parameters in params_: a bare ESC [ M (a first
  // parameter of 0 alone) opens a music string, any other is a command.
  // True when the machine is back in Ground.
  template <class Sink>
  MIVO_INLINE bool EndCsi(std::uint8_t final, Sink& sink) {
    if (final == 'M' && param_count_ == 1 && params_[1] == 0) {
      music_.clear();
      state_ = State::kMusicStart;
      sink.MusicBegins();
      return false;
    }
    state_ = State::kGround;
    sink.Csi(CsiArgs{nullptr, 0, 0, &params_, param_count_}, final);
    return true;
  }

  template <class Sink>
  void RepeatChar(const std::uint8_t* at, Sink& sink) {
    sink.Sequence(at, 1);
    params_[1] = *at;
    state_ = State::kRepeatCount;
  }

  template <class Sink>
  void RepeatCount(const std::uint8_t* at, Sink& sink) {
    sink.Sequence(at, 1);
    state_ = State::kGround;
    sink.Repeat(params_[1], *at);
  }

  template <class Sink>
  void AvatarCommand(const std::uint8_t* at, Sink& sink) {
    sink.Sequence(at, 1);
    const syntax::AvatarCommandRow& row = syntax::kAvatarRows[*at];
    switch (row.waits) {
      case syntax::AvatarWaits::kCommand:  // keep waiting for one
        return;
      case syntax::AvatarWaits::kNothing:
        state_ = State::kGround;
        sink.Avatar(row.command, nullptr, 0);
        return;
      case syntax::AvatarWaits::kArguments:
      case syntax::AvatarWaits::kPatternLength:
        sink.AvatarBegins(row.command);
        pending_ = row.waits == syntax::AvatarWaits::kArguments ? PendingCommand::kArguments
                                                                : PendingCommand::kPatternLength;
        command_ = row.command;
        args_left_ = row.args;
        param_count_ = 1;
        state_ = State::kAvatarArgs;
        return;
    }
  }

  template <class Sink>
  void AvatarArgs(const std::uint8_t* at, Sink& sink) {
    sink.Sequence(at, 1);
    // The 201st and later argument bytes of one command replace entry 200.
    params_[param_count_] = *at;
    if (param_count_ < syntax::kMaxArgs) ++param_count_;
    if (--args_left_ != 0) return;
    state_ = State::kGround;
    switch (pending_) {
      case PendingCommand::kArguments:
        sink.Avatar(command_, params_.data() + 1, static_cast<std::size_t>(param_count_ - 1));
        return;
      case PendingCommand::kPatternLength:
        // L + 1 pattern bytes and the count follow; when L + 2 comes to 0
        // modulo 256 the 8-bit counter runs round, 256 bytes.
        pending_ = PendingCommand::kPatternBody;
        args_left_ = static_cast<std::uint8_t>(params_[1] + 2);
        pattern_body_bytes_ = args_left_ == 0 ? 256 : args_left_;
        state_ = State::kAvatarArgs;
        return;
      case PendingCommand::kPatternBody: {
        // The count is the last byte received. Only pattern bytes that still
        // stand in the buffer count: entries 2 to 199 at most, as entry 200
        // is overwritten by the count when the pattern runs that far.
        std::size_t length = static_cast<std::size_t>(params_[1]) + 1;
        if (length > static_cast<std::size_t>(pattern_body_bytes_ - 1))
          length = static_cast<std::size_t>(pattern_body_bytes_ - 1);
        if (length > syntax::kMaxArgs - 2) length = syntax::kMaxArgs - 2;
        sink.AvatarPattern(params_.data() + 2, length, *at);
        return;
      }
    }
  }

  // The byte after ESC [ M: an upper-case F or B (foreground, background)
  // is dropped, anything else is the string's first byte.
  template <class Sink>
  std::size_t MusicStart(const std::uint8_t* bytes, std::size_t n, Sink& sink) {
    state_ = State::kMusicText;
    if (bytes[0] == 'F' || bytes[0] == 'B') {
      sink.Sequence(bytes, 1);
      return 1;
    }
    return MusicText(bytes, n, sink);
  }

  // Takes the bytes of the string up to and including the one that ends it
  // or ends a piece; each piece goes to the sink after the bytes it holds.
  template <class Sink>
  std::size_t MusicText(const std::uint8_t* bytes, std::size_t n, Sink& sink) {
    using namespace glyph_rules;  // NOLINT(google-build-using-namespace)
    for (std::size_t i = 0; i < n; ++i) {
      const std::uint8_t c = AsciiUpper(bytes[i]);
      switch (c) {
        case kEsc:  // it ends the string and opens the next sequence
          if (i > 0) sink.Sequence(bytes, i);
          FlushMusic(sink);
          sink.MusicEnds();
          state_ = State::kEscape;
          sink.EscapeOpens();
          sink.Sequence(bytes + i, 1);
          return i + 1;
        case kCtrlN:
          state_ = State::kGround;
          break;
        case kReturn:  // the string goes on after the piece
          sink.Sequence(bytes, i + 1);
          FlushMusic(sink);
          return i + 1;
        case kLineFeed:
          continue;
        default:
          if (!InMusicCharSet(c)) {
            state_ = State::kGround;  // the ending byte is not drawn
            break;
          }
          if (music_.size() >= syntax::kMusicPiece) {
            sink.Sequence(bytes, i + 1);
            FlushMusic(sink);
            music_.push_back(c);
            return i + 1;
          }
          music_.push_back(c);
          continue;
      }
      sink.Sequence(bytes, i + 1);
      FlushMusic(sink);
      sink.MusicEnds();
      return i + 1;
    }
    sink.Sequence(bytes, n);
    return n;
  }

  template <class Sink>
  void FlushMusic(Sink& sink) {
    if (music_.empty()) return;
    sink.Music(music_);
    music_.clear();
  }

  State state_ = State::kGround;
  // Numbered from 1: CSI parameters in 1..10, AVATAR argument bytes in
  // 1..200; entry 1 also holds the ^Y character.
  syntax::Params params_{};
  // The parameter being collected, or the entry that the next argument
  // byte fills.
  std::uint8_t param_count_ = 1;
  PendingCommand pending_ = PendingCommand::kArguments;
  std::uint8_t command_ = 0;
  // Argument bytes still expected.
  std::uint8_t args_left_ = 0;
  // Body bytes that ^V^Y's pattern expects (256 when args_left_ started at 0).
  int pattern_body_bytes_ = 0;
  CountedString music_;
};

}  // namespace mivo
