// --terminal=plain: the caller's copy for an ordinary terminal (xterm-like),
// which draws by rules of its own where the PC's console, and so the
// emulator on the sysop's screen, has others. On top of AVATAR as ANSI, the
// copy carries the console's rules, taking most events once the emulator
// has carried them out and sending what they did from its state:
//  - a glyph in the last column moves the console to the next line at once
//    (scrolling at the bottom), where a terminal waits for the next glyph:
//    the glyph is followed by a CR LF, which does the same on both;
//  - a TAB goes to the console's stops: sent as the cursor's new column, or
//    as a CR LF where it went on to the next line;
//  - FF and ESC [ 2 J clear the window and home the cursor: sent as the
//    clear in the console's colours and the cursor's place;
//  - an ESC that opens no sequence is drawn as a glyph: sent as its glyph;
//  - every other sequence is sent as what the emulator made of it (the
//    colours it set, the place it moved the cursor to, the cells an edit
//    changed), never as its bytes, so that one the console reads its own
//    way, refuses or does not know reaches the terminal as the console's
//    result, or not at all. Music is not sent unless asked for.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "doorlink/avatar_ansi.h"

namespace mivo {

class PlainTerminal : public AvatarToAnsi {
 public:
  // music: whether the caller is sent the music strings (as the pieces the
  // emulator played).
  PlainTerminal(CallerLink& link, const Emulator& emulator, std::uint8_t* wire,
                const std::uint32_t* glyphs, State& state, bool music)
      : AvatarToAnsi(link, emulator, wire, glyphs, state),
        left_(emulator.GetConsole().WindowLeft()),
        width_(emulator.GetConsole().WindowRight() - left_ + 1),
        music_(music) {}

  // Most events are taken once the screen's consumer (D) has carried them
  // out, from the cursor it holds; the few that need the cursor before them
  // take it first.
  template <class D>
  MIVO_INLINE void TextDrawn(const std::uint8_t* p, std::size_t n, std::size_t readable,
                             const D& d) {
    Utf8Writer::Text(p, n, readable);
    Wrapped(d);
  }
  template <class D>
  MIVO_INLINE void ControlDrawn(std::uint8_t c, const D& d) {
    if (c == glyph_rules::kTab || c == glyph_rules::kFormFeed) return Moved(c, d);
    AvatarToAnsi::Control(c);
    if (Console::IsGlyph(c)) Wrapped(d);
    Flush(d);
  }
  // The bytes of a sequence are never sent: what it did is, at its end; so
  // no AVATAR command's bytes are ever taken back.
  void Sequence(const std::uint8_t*, std::size_t) {}
  void AvatarOpens() {}
  void EscapeOpens() {}
  void MusicBegins() {}
  void MusicEnds() {}
  template <class D>
  MIVO_INLINE void CsiDrawn(const syntax::CsiArgs& args, std::uint8_t final, const D& d) {
    if (final == 'm') {
      // The attribute the colours made: the console reads some codes its
      // own way and others not at all.
      Reserve(16);
      PutSgr(d.Attribute());
      diverged_ = false;
    } else if (final == 'C' || final == 'D') {
      Reserve(8);
      PutColumn(d.CursorColumn());
    } else if (final != 's') {
      Moved(args, final, d);
    }
  }
  template <class D>
  MIVO_INLINE void AvatarDrawn(std::uint8_t command, const std::uint8_t* args, std::size_t n,
                               const D& d) {
    AvatarToAnsi::Avatar(command, args, n);
    Flush(d);
  }
  template <class D>
  MIVO_INLINE void AvatarPattern(const std::uint8_t* pattern, std::size_t n, std::uint8_t count,
                                 const D& d) {
    Pattern(pattern, n, count, d.CursorColumn() - left_ + 1);
  }
  template <class D>
  MIVO_INLINE void RepeatDrawn(std::uint8_t ch, std::uint8_t count, const D& d) {
    AvatarToAnsi::Repeat(ch, count);
    if (count != 0 && Console::IsGlyph(ch)) Wrapped(d);
    Flush(d);
  }
  MIVO_INLINE void Music(const CountedString& piece) {
    if (music_) PutMusic(piece);
    // Sent up to here before the piece plays.
    Finish();
  }
  template <class D>
  MIVO_INLINE void Shown(const std::uint8_t* p, std::size_t n, const D& d) {
    bool waits = false;
    int column = d.CursorColumn() - left_ + 1;
    Written(p, n, column, waits);
    if (waits) PutLineEnd();
  }

 private:
  // After glyphs: the last one was in the last column, where the console
  // went on to the next line (scrolling at the bottom) and a terminal waits
  // for the next glyph; a line end makes the two the same whatever comes.
  template <class D>
  MIVO_INLINE void Wrapped(const D& d) {
    if (d.CursorColumn() == left_) [[unlikely]]
      PutLineEnd();
  }
  // What AVATAR as ANSI has pending, sent at once: the emulator has carried
  // the event out.
  template <class D>
  MIVO_INLINE void Flush(const D& d) {
    if (pending_ != 0) SendPending(d.CursorColumn() - left_ + 1, d.CursorRow() - top() + 1);
  }
  template <class D>
  void Moved(std::uint8_t c, const D& d) {
    MovedBy(c, d.CursorColumn() - left_ + 1, d.CursorRow() - top() + 1);
  }
  template <class D>
  void Moved(const syntax::CsiArgs& args, std::uint8_t final, const D& d) {
    MovedBy(args, final, d.CursorColumn() - left_ + 1, d.CursorRow() - top() + 1);
  }
  int top() const { return emulator_->GetConsole().WindowTop(); }
  // TAB or FF, with the cursor where the emulator has left it (the
  // window's column and row).
  void MovedBy(std::uint8_t c, int column, int row);
  // A CSI but colours and the cursor's moves along its row.
  void MovedBy(const syntax::CsiArgs& args, std::uint8_t final, int column, int row);
  void PutLineEnd();
  // ESC [ column G, column 1 to 255.
  MIVO_INLINE void PutColumn(int column) {
    o_[0] = 0x1b;
    o_[1] = '[';
    if (column >= 100) {
      o_[2] = static_cast<std::uint8_t>('0' + column / 100);
      o_[3] = static_cast<std::uint8_t>('0' + column / 10 % 10);
      o_[4] = static_cast<std::uint8_t>('0' + column % 10);
      o_[5] = 'G';
      o_ += 6;
    } else if (column >= 10) {
      o_[2] = static_cast<std::uint8_t>('0' + column / 10);
      o_[3] = static_cast<std::uint8_t>('0' + column % 10);
      o_[4] = 'G';
      o_ += 5;
    } else {
      o_[2] = static_cast<std::uint8_t>('0' + column);
      o_[3] = 'G';
      o_ += 4;
    }
  }
  // Bytes as the console writes them (glyphs; BEL, BS, LF and CR acted on)
  // from the window's column, which they move on; waits: the terminal waits
  // at the line's end, told of the wrap before the next byte that is no
  // glyph.
  void Written(const std::uint8_t* p, std::size_t n, int& column, bool& waits);
  void Pattern(const std::uint8_t* pattern, std::size_t n, std::uint8_t count, int column);
  void PutMusic(const CountedString& piece);

  const int left_;
  const int width_;
  const bool music_;
};

}  // namespace mivo
