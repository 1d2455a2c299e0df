// The local ANSI/AVATAR terminal emulator: every byte the caller receives is
// also drawn here. The grammar is the syntax layer's (syntax.h); this is what
// its events mean on the screen: text, controls and AVATAR commands here and
// in emulator.cpp, the ANSI commands and colours in ansi_commands.cpp.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "base/counted_string.h"
#include "console/console.h"
#include "emulator/colour_memo.h"
#include "emulator/screen_access.h"
#include "emulator/sgr.h"
#include "emulator/syntax.h"
#include "emulator/text_run.h"
#include "music/music_sink.h"

namespace mivo {

// Two consumers of one pass: every event to first, then to second. A first
// consumer that sends what the screen's consumer made of an event (the
// cursor it moved, which it keeps in locals) takes the event after second,
// with second as a last argument, in a handler named for the event and
// Drawn (TextDrawn); one that reads the screen as the events before left it
// takes second as a last argument of the event's own handler.
template <class First, class Second>
struct TeeEvents {
  First& first;
  Second& second;

#define MIVO_TO_FIRST(event, ...)                                         \
  if constexpr (requires { first.event##Drawn(__VA_ARGS__, second); }) { \
  } else if constexpr (requires { first.event(__VA_ARGS__, second); }) {  \
    first.event(__VA_ARGS__, second);                                     \
  } else {                                                                \
    first.event(__VA_ARGS__);                                             \
  }
#define MIVO_TO_FIRST_AFTER(event, ...)                                 \
  if constexpr (requires { first.event##Drawn(__VA_ARGS__, second); }) \
  first.event##Drawn(__VA_ARGS__, second)

  MIVO_INLINE void Text(const std::uint8_t* p, std::size_t n, std::size_t readable) {
    MIVO_TO_FIRST(Text, p, n, readable);
    second.Text(p, n, readable);
    MIVO_TO_FIRST_AFTER(Text, p, n, readable);
  }
  // When first takes no notice of text (its Text is the one that ignores
  // it), second may find and take a run in one pass.
  MIVO_INLINE std::size_t TextRun(const std::uint8_t* p, std::size_t n)
    requires(std::is_same_v<decltype(&First::Text), decltype(&syntax::IgnoreEvents::Text)> &&
             requires(Second& s) { s.TextRun(p, n); })
  {
    return second.TextRun(p, n);
  }
  MIVO_INLINE void Control(std::uint8_t c) {
    MIVO_TO_FIRST(Control, c);
    second.Control(c);
    MIVO_TO_FIRST_AFTER(Control, c);
  }
  MIVO_INLINE void EscapeOpens() {
    first.EscapeOpens();
    second.EscapeOpens();
  }
  MIVO_INLINE void Sequence(const std::uint8_t* p, std::size_t n) {
    MIVO_TO_FIRST(Sequence, p, n);
    second.Sequence(p, n);
  }
  MIVO_INLINE void Csi(const syntax::CsiArgs& args, std::uint8_t final) {
    MIVO_TO_FIRST(Csi, args, final);
    second.Csi(args, final);
    MIVO_TO_FIRST_AFTER(Csi, args, final);
  }
  MIVO_INLINE void AvatarOpens() {
    first.AvatarOpens();
    second.AvatarOpens();
  }
  MIVO_INLINE void AvatarBegins(std::uint8_t command) {
    MIVO_TO_FIRST(AvatarBegins, command);
    second.AvatarBegins(command);
  }
  MIVO_INLINE void Avatar(std::uint8_t command, const std::uint8_t* args, std::size_t n) {
    MIVO_TO_FIRST(Avatar, command, args, n);
    second.Avatar(command, args, n);
    MIVO_TO_FIRST_AFTER(Avatar, command, args, n);
  }
  MIVO_INLINE void AvatarPattern(const std::uint8_t* pattern, std::size_t n, std::uint8_t count) {
    MIVO_TO_FIRST(AvatarPattern, pattern, n, count);
    second.AvatarPattern(pattern, n, count);
  }
  MIVO_INLINE void Repeat(std::uint8_t ch, std::uint8_t count) {
    MIVO_TO_FIRST(Repeat, ch, count);
    second.Repeat(ch, count);
    MIVO_TO_FIRST_AFTER(Repeat, ch, count);
  }
  MIVO_INLINE void MusicBegins() {
    first.MusicBegins();
    second.MusicBegins();
  }
  MIVO_INLINE void Music(const CountedString& piece) {
    MIVO_TO_FIRST(Music, piece);
    second.Music(piece);
  }
  MIVO_INLINE void MusicEnds() {
    first.MusicEnds();
    second.MusicEnds();
  }
  MIVO_INLINE void Shown(const std::uint8_t* p, std::size_t n) {
    MIVO_TO_FIRST(Shown, p, n);
    second.Shown(p, n);
  }

#undef MIVO_TO_FIRST_AFTER
#undef MIVO_TO_FIRST
};

class Emulator {
 public:
  // music may be null: strings are then collected and dropped.
  Emulator(Console& console, ScreenAccess& screen, MusicSink* music);
  ~Emulator();
  Emulator(const Emulator&) = delete;
  Emulator& operator=(const Emulator&) = delete;

  void EmulatorReset();
  void EmulatorPutChar(std::uint8_t ch);
  // The same as EmulatorPutChar for each byte in turn. Ctrl-Break is checked
  // once per buffer.
  void PutBytes(const std::uint8_t* bytes, std::size_t n);
  // The same, and in the same pass every event to caller first (the caller's
  // copy of the stream, see syntax.h for what a consumer has). The caller is
  // taken and given back by value, so that its state can stay in registers;
  // each caller's pass is a function of its own, not inlined into the
  // output channel, which holds the passes of every kind of caller.
  template <class Caller>
  [[gnu::noinline]] Caller PutBytes(const std::uint8_t* bytes, std::size_t n, Caller caller) {
    if (n == 0) return caller;
    console_.CheckBreak();
    Drawing drawing(*this);
    TeeEvents<Caller, Drawing> both{caller, drawing};
    syntax_.Feed(bytes, n, both);
    drawing.Store();
    return caller;
  }

  // What it draws on, for a caller's copy that redraws from the cells.
  const Console& GetConsole() const { return console_; }
  const ScreenAccess& GetScreenAccess() const { return screen_; }
  std::uint8_t EmulatorAttr() const { return emulator_attr_; }
  bool InsertMode() const { return insert_mode_; }
  // True when no sequence, command or music string is open.
  bool InGround() const { return syntax_.InGround(); }
  // Collecting a music string: the next bytes may make the local side wait.
  bool InMusic() const { return syntax_.InMusic(); }
  // In an escape sequence not yet known (it may still open a music string).
  bool InEscape() const { return syntax_.InEscape(); }

  static constexpr std::size_t kMaxParams = syntax::kMaxParams;
  static constexpr std::size_t kMaxArgs = syntax::kMaxArgs;
  static constexpr std::size_t kMusicPiece = syntax::kMusicPiece;

 private:
  // The screen's consumer of the events. The cursor, attribute and row are
  // kept in locals while the cursor is inside the window outside insert
  // mode (the fast case); every other event writes them back, goes to the
  // emulator's own steps and loads them again.
  class Drawing {
   public:
    // cached false: every event goes to the emulator's own steps (the byte
    // path, where loading the locals would cost more than it saves).
    MIVO_INLINE explicit Drawing(Emulator& e, bool cached = true)
        : e_(e),
          c_(e.console_),
          s_(e.console_.GetScreen()),
          // Nothing the events do moves the window.
          left_(c_.WindowLeft()),
          top_(c_.WindowTop()),
          right_(c_.WindowRight()),
          bottom_(c_.WindowBottom()),
          cached_(cached && s_.OnScreen(right_, bottom_)) {
      Load();
    }

    MIVO_INLINE void Text(const std::uint8_t* p, std::size_t n, std::size_t readable) {
      if (!fast_) {
        if (n == 1)
          e_.PutPlain(*p);
        else
          e_.PutPlain(p, n);
        Load();
        return;
      }
      // Most runs end inside the row.
      if (static_cast<int>(n) <= right_ - col_) [[likely]] {
        text_run::DrawText(p, n, readable, attr_, line_ + (col_ - 1));
        col_ += static_cast<int>(n);
        return;
      }
      while (n > 0) {
        const std::size_t k = std::min(n, static_cast<std::size_t>(right_ - col_ + 1));
        text_run::DrawText(p, k, readable, attr_, line_ + (col_ - 1));
        p += k;
        n -= k;
        readable -= k;
        col_ += static_cast<int>(k);
        if (col_ > right_) {
          col_ = left_;
          LineFeed();
        }
      }
    }
    // The run at the start of p[0..n), drawn as it is found, row by row.
    MIVO_INLINE std::size_t TextRun(const std::uint8_t* p, std::size_t n) {
      if (!fast_) {
        const std::size_t k = syntax::TextRunLength(p, n);
        Text(p, k, n);
        return k;
      }
      std::size_t taken = 0;
      for (;;) {
        const auto room = static_cast<std::size_t>(right_ - col_ + 1);
        const std::size_t m = std::min(n - taken, room);
        const std::size_t k = text_run::Draw(p + taken, m, n - taken, attr_, line_ + (col_ - 1));
        taken += k;
        col_ += static_cast<int>(k);
        if (k < room) return taken;  // a control byte or the buffer's end
        col_ = left_;
        LineFeed();
        if (taken == n || p[taken] < 32) return taken;
      }
    }
    MIVO_INLINE void Control(std::uint8_t ch) {
      if (fast_) {
        if (glyph_rules::ControlAsGlyph(ch)) {
          line_[col_ - 1] = static_cast<CellWord>(attr_ | ch);
          if (++col_ > right_) {
            col_ = left_;
            LineFeed();
          }
          return;
        }
        if (ch == glyph_rules::kReturn) {
          col_ = left_;
          return;
        }
        if (ch == glyph_rules::kLineFeed) {
          LineFeed();
          return;
        }
        Store();
      }
      e_.Control(ch);
      Load();
    }
    MIVO_INLINE void EscapeOpens() {}
    MIVO_INLINE void Sequence(const std::uint8_t*, std::size_t) {}
    MIVO_INLINE void Csi(const syntax::CsiArgs& args, std::uint8_t final) {
      if (final == 'm') {
        attr_ = static_cast<CellWord>(e_.SetColours(args) << 8);
        return;
      }
      // The cursor moves of drawn pages and menus, on the locals; positions
      // are window-relative bytes, as MoveOrEdit takes them.
      if (fast_ && args.text == nullptr) {
        const syntax::Params& p = *args.values;
        if (final == 'H' || final == 'f') {
          const int column = p[2] == 0 ? 1 : p[2];
          const int row = p[1] == 0 ? 1 : p[1];
          if (column <= right_ - left_ + 1 && row <= bottom_ - top_ + 1) {
            col_ = left_ + column - 1;
            row_ = top_ + row - 1;
            line_ = s_.RowCells(row_);
          }
          return;
        }
        if (final == 'C') {
          const int column = Emulator::Add8(col_ - left_ + 1, p[1] == 0 ? 1 : p[1]);
          if (column >= 1 && column <= right_ - left_ + 1) col_ = left_ + column - 1;
          return;
        }
      }
      Store();
      e_.MoveOrEdit(args, final);
      Load();
    }
    MIVO_INLINE void AvatarOpens() {}
    MIVO_INLINE void AvatarBegins(std::uint8_t command) {
      // The area commands end insert mode at their command byte.
      if (command >= 10 && command <= 13 && e_.insert_mode_) {
        e_.insert_mode_ = false;
        Load();
      }
    }
    MIVO_INLINE void Avatar(std::uint8_t command, const std::uint8_t* args, std::size_t n) {
      if (command == 1 && !e_.insert_mode_) {  // the attribute, the most frequent
        e_.SetAttr(args[0]);
        attr_ = static_cast<CellWord>(args[0] << 8);
        return;
      }
      Store();
      e_.Avatar(command, args, n);
      Load();
    }
    MIVO_INLINE void AvatarPattern(const std::uint8_t* pattern, std::size_t n, std::uint8_t count) {
      Store();
      e_.AvatarPattern(pattern, n, count);
      Load();
    }
    MIVO_INLINE void Repeat(std::uint8_t ch, std::uint8_t count) {
      if (!fast_ || ch < 32) {
        Store();
        e_.Repeat(ch, count);
        Load();
        return;
      }
      // A glyph: rows filled at once.
      const auto cell = static_cast<CellWord>(attr_ | ch);
      for (int left_over = count; left_over > 0;) {
        const int m = std::min(left_over, right_ - col_ + 1);
        FillCells(line_ + (col_ - 1), static_cast<std::size_t>(m), cell);
        left_over -= m;
        col_ += m;
        if (col_ > right_) {
          col_ = left_;
          LineFeed();
        }
      }
    }
    MIVO_INLINE void MusicBegins() {}
    MIVO_INLINE void MusicEnds() {}
    MIVO_INLINE void Music(const CountedString& piece) {
      Store();
      if (e_.music_ != nullptr) e_.music_->PlayMusic(piece);
      Load();
    }
    MIVO_INLINE void Shown(const std::uint8_t* p, std::size_t n) {
      Store();
      for (std::size_t i = 0; i < n; ++i) e_.PutPlain(p[i]);
      Load();
    }

    // The cursor as the events so far have left it, screen positions.
    MIVO_INLINE int CursorColumn() const { return fast_ ? col_ : s_.CursorColumn(); }
    MIVO_INLINE int CursorRow() const { return fast_ ? row_ : s_.CursorRow(); }
    // The attribute text is drawn in.
    MIVO_INLINE std::uint8_t Attribute() const {
      return cached_ ? static_cast<std::uint8_t>(attr_ >> 8) : c_.TextAttr();
    }

    // The cursor in the locals back to the screen.
    MIVO_INLINE void Store() {
      if (fast_) s_.SetCursor(col_, row_);
    }

   private:
    MIVO_INLINE void Load() {
      if (!cached_) return;
      col_ = s_.CursorColumn();
      row_ = s_.CursorRow();
      attr_ = static_cast<CellWord>(c_.TextAttr() << 8);
      fast_ = !e_.insert_mode_ && col_ >= left_ && col_ <= right_ && row_ >= top_ &&
              row_ <= bottom_;
      if (fast_) line_ = s_.RowCells(row_);
    }
    MIVO_INLINE void LineFeed() {
      if (row_ < bottom_)
        ++row_;
      else
        c_.ScrollWindowUp();
      line_ = s_.RowCells(row_);
    }

    Emulator& e_;
    Console& c_;
    Screen& s_;
    const int left_, top_, right_, bottom_;
    // False: the locals are never used (the byte path, or a window off the
    // grid).
    const bool cached_;
    int col_ = 0, row_ = 0;
    CellWord attr_ = 0;
    CellWord* line_ = nullptr;  // the cursor's row
    bool fast_ = false;
  };

  // What the events mean, outside the fast case (emulator.cpp).
  void Control(std::uint8_t ch);
  void Avatar(std::uint8_t command, const std::uint8_t* args, std::size_t n);
  void AvatarPattern(const std::uint8_t* pattern, std::size_t n, std::uint8_t count);
  void Repeat(std::uint8_t ch, std::uint8_t count);
  void SetAttr(std::uint8_t attr) {
    emulator_attr_ = attr;
    console_.SetTextAttr(attr);
    insert_mode_ = false;
  }
  // Plain output: in insert mode the row first opens a cell for the byte, its
  // glyph, which the console then draws or acts on.
  void PutPlain(std::uint8_t ch) {
    if (insert_mode_) OpenCell(ch);
    console_.WriteChar(ch);
  }
  void OpenCell(std::uint8_t ch);
  void PutPlain(const std::uint8_t* bytes, std::size_t n);
  void EmulatorClear();
  void Tab();
  // Positions and counts are bytes, so they wrap as the tables have it.
  static constexpr std::uint8_t Add8(int a, int b) { return static_cast<std::uint8_t>(a + b); }
  // Window-relative positions to the screen positions that InsertChar and
  // DeleteChar take.
  std::uint8_t ScreenColumn(std::uint8_t column) const;
  std::uint8_t ScreenRow(std::uint8_t row) const;
  std::uint8_t Column() const { return static_cast<std::uint8_t>(console_.CursorColumn()); }
  std::uint8_t Row() const { return static_cast<std::uint8_t>(console_.CursorRow()); }

  // ANSI commands (ansi_commands.cpp but SetColours): SGR, the command
  // most frequent by far, and every other final in MoveOrEdit: cursor moves,
  // erasing, lines and characters, cursor save and restore.
  // Returns the new attribute (read back from the member it would wait for
  // the console's store).
  MIVO_INLINE std::uint8_t SetColours(const syntax::CsiArgs& args) {
#if defined(__SSE2__)
    // A colour string met before has its effect remembered.
    ColourMemo::Key key;
    if (args.text != nullptr && args.readable >= ColourMemo::kReadable &&
        ColourMemo::KeyOf(args.text, static_cast<int>(args.length), key)) {
      int packed = colour_memo_.Find(key);
      if (packed < 0) {
        SgrEffect effect;
        if (ColourStringEffect(args.text, key.length, effect)) {
          colour_memo_.Remember(key, effect);
          packed = effect.keep | (effect.set << 8);
        }
      }
      if (packed >= 0) {
        const auto attr = static_cast<std::uint8_t>((emulator_attr_ & packed) | (packed >> 8));
        emulator_attr_ = attr;
        console_.SetTextAttr(attr);
        return attr;
      }
    }
#endif
    syntax::Params scratch;
    const syntax::Params* values = nullptr;
    const std::uint8_t count = args.Values(scratch, values);
    std::uint8_t attr = emulator_attr_;
    for (std::size_t i = 1; i <= count; ++i) attr = SgrApplied(attr, (*values)[i]);
    emulator_attr_ = attr;
    console_.SetTextAttr(attr);
    return attr;
  }
  // The combined effect of the colour string of length parameter bytes at p;
  // false when it holds reverse.
  static bool ColourStringEffect(const std::uint8_t* p, int length, SgrEffect& effect);
  void MoveOrEdit(const syntax::CsiArgs& args, std::uint8_t final);

  Console& console_;
  ScreenAccess& screen_;
  MusicSink* music_;

  Syntax syntax_;
  std::uint8_t emulator_attr_ = 3;
  std::uint8_t saved_column_ = 0;
  std::uint8_t saved_row_ = 0;
  bool insert_mode_ = false;
#if defined(__SSE2__)
  ColourMemo colour_memo_;
#endif
};

}  // namespace mivo
