// --avatar=ansi: the caller's copy of the door's output with every AVATAR
// command and ^Y repeat as the ANSI that draws the same, for a terminal that
// has no AVATAR. A consumer of the syntax layer's events in the emulator's
// own pass (OutputChannel), on top of the UTF-8 copy (or the bytes as they
// are for a CP437 caller). Commands whose effect depends on the screen (the
// cursor moves, the area commands, delete character) are sent from the
// emulator's state once the emulator has carried them out, that is at the
// next event: the area scrolls, which ANSI cannot express, and the fills as
// the cells they leave, then the cursor and the attribute put back. With
// drop_music, each music string is left out whole (see CallerWithoutMusic).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "base/cp437.h"
#include "doorlink/caller_link.h"
#include "doorlink/utf8_writer.h"
#include "emulator/emulator.h"
#include "emulator/glyph_rules.h"

namespace mivo {

// The ANSI colours of each PC attribute: ESC [ 0 ; then 1 ; for a bright
// foreground, 5 ; for blink (a bright background), the foreground and the
// background, m; at most 15 bytes, the length in the 16th.
inline constexpr std::array<std::array<std::uint8_t, 16>, 256> kColourSequences = [] {
  std::array<std::array<std::uint8_t, 16>, 256> table{};
  for (int attr = 0; attr < 256; ++attr) {
    std::array<std::uint8_t, 16>& s = table[attr];
    std::uint8_t n = 0;
    for (const char c : {'\x1b', '[', '0', ';'}) s[n++] = static_cast<std::uint8_t>(c);
    if ((attr & 8) != 0) {
      s[n++] = '1';
      s[n++] = ';';
    }
    if ((attr & 0x80) != 0) {
      s[n++] = '5';
      s[n++] = ';';
    }
    s[n++] = '3';
    s[n++] = static_cast<std::uint8_t>('0' + PcToAnsiColour(attr & 7));
    s[n++] = ';';
    s[n++] = '4';
    s[n++] = static_cast<std::uint8_t>('0' + PcToAnsiColour((attr >> 4) & 7));
    s[n++] = 'm';
    s[15] = n;
  }
  return table;
}();

class AvatarToAnsi : public Utf8Writer {
 public:
  // What the caller's terminal has been told, kept from one run to the next.
  struct State {
    bool insert = false;      // ESC [ 4 h sent: the terminal inserts
    bool diverged = false;    // its colours are TextAttr, which an area command set apart
    bool open = false;        // an AVATAR command or ^Y repeat is being received
    // Its bytes so far, or those of an escape sequence that may still open
    // a music string (when music is dropped), at the start of the buffer.
    std::size_t carried = 0;
  };
  // Room the buffer needs for a run of n bytes.
  static constexpr std::size_t WireBytes(std::size_t n) {
    return Utf8Writer::MaxWireBytes(n) + kRoom + kMaxCarried;
  }

  // glyphs: Utf8GlyphTable or Cp437GlyphTable.
  AvatarToAnsi(CallerLink& link, const Emulator& emulator, std::uint8_t* wire,
               const std::uint32_t* glyphs, State& state, bool drop_music = false);

  // The buffer to the link; the bytes of a command still open stay.
  void Finish();

  MIVO_INLINE void Text(const std::uint8_t* p, std::size_t n, std::size_t readable) {
    Sync();
    open_ = false;
    Utf8Writer::Text(p, n, readable);
  }
  MIVO_INLINE void Control(std::uint8_t c) {
    Sync();
    open_ = false;
    if (insert_ || diverged_) return ControlCold(c);
    Utf8Writer::Control(c);
  }
  // An AVATAR command or a ^Y repeat starts: its bytes are taken back when
  // its meaning comes.
  MIVO_INLINE void AvatarOpens() {
    Sync();
    open_ = true;
    mark_ = o_;
  }
  MIVO_INLINE void EscapeOpens() {
    if (!drop_music_) return;
    Sync();
    escape_ = o_;
  }
  MIVO_INLINE void Sequence(const std::uint8_t* p, std::size_t n) {
    if (in_music_) return;
    Sync();
    Utf8Writer::Sequence(p, n);
  }
  MIVO_INLINE void Csi(const syntax::CsiArgs&, std::uint8_t final) {
    open_ = false;
    // An ANSI colour (or clear) works on the emulator's attribute, which the
    // terminal does not hold while they differ: it is told afterwards.
    if (diverged_) DivergedCsi(final);
  }
  void Avatar(std::uint8_t command, const std::uint8_t* args, std::size_t n);
  void AvatarPattern(const std::uint8_t* pattern, std::size_t n, std::uint8_t count);
  void Repeat(std::uint8_t ch, std::uint8_t count);
  // Dropped: the string's bytes so far taken back, the rest not written.
  MIVO_INLINE void MusicBegins() {
    if (!drop_music_) return;
    o_ = escape_;
    in_music_ = true;
  }
  MIVO_INLINE void Music(const CountedString&) {
    open_ = false;
    Finish();
  }
  MIVO_INLINE void MusicEnds() { in_music_ = false; }
  MIVO_INLINE void Shown(const std::uint8_t*, std::size_t) { Sync(); }

 protected:
  // Room kept for what one command sends, beyond the run's own bytes.
  static constexpr std::size_t kRoom = 16 * 1024;
  static constexpr std::size_t kChunk = 4 * 1024;  // at most, between two checks
  static constexpr std::size_t kMaxCarried = 1024;

  enum Pending : unsigned {
    kCursor = 1,     // the cursor where the emulator has it
    kEraseLine = 2,  // ESC [ K there
    kAttr = 4,       // the colours TextAttr
    kAreaArgs = 8,   // first the cells area_command_ changed, from the emulator's
    kColumn = 16,    // the cursor's column, on the row the terminal has too
    kClear = 32,     // first of all the window cleared in TextAttr
  };
  // area_command_ beside the AVATAR commands' own: the cells an ANSI
  // command changed.
  static constexpr std::uint8_t kAreaWindow = 0;          // the window (ESC [ 2 J)
  static constexpr std::uint8_t kAreaRowsFrom = 'L';      // the cursor's row and those below it
  static constexpr std::uint8_t kAreaRowsBelow = 'M';     // the rows below the cursor's
  static constexpr std::uint8_t kAreaCell = 'c';          // the cursor's own cell
  static constexpr std::uint8_t kAreaRowFromCursor = 14;  // the row from the cursor on

  MIVO_INLINE void Sync() {
    if (pending_ != 0) {
      const Console& console = emulator_->GetConsole();
      SendPending(console.CursorColumn(), console.CursorRow());
    }
  }
  // What is pending, with the emulator's cursor at column and row of the
  // window.
  void SendPending(int column, int row);
  void DivergedCsi(std::uint8_t final);
  // A control byte in insert mode, or with the colours set apart.
  void ControlCold(std::uint8_t c);
  // The bytes of the command that has just ended are dropped.
  void Drop() {
    if (open_) o_ = mark_;
    open_ = false;
  }
  // Room for k more bytes (k <= kChunk), sending what is there when needed;
  // the test inline, as a colour string asks for room each time.
  MIVO_INLINE void Reserve(std::size_t k) {
    if (o_ + k > wire_ + kRoom) [[unlikely]]
      SendForRoom();
  }
  void SendForRoom();
  void Put(const char* text);
  void PutNumber(int n);
  // The colours of attr.
  MIVO_INLINE void PutSgr(std::uint8_t attr) {
    const std::array<std::uint8_t, 16>& sgr = kColourSequences[attr];
    std::memcpy(o_, sgr.data(), 16);
    o_ += sgr[15];
  }
  void PutCursor(int column, int row);  // screen positions
  void PutInsert(bool on);
  // One byte as the console writes it: its glyph, or BEL, BS, LF, CR.
  void PutWritten(std::uint8_t c) {
    if (glyph_rules::WrittenAsGlyph(c))
      o_ = PutGlyph(c, o_);
    else
      *o_++ = c;
  }
  void PutCells(const ScreenAccess::Rect& r);

  CallerLink* link_;
  const Emulator* emulator_;
  State* state_;
  std::uint8_t* wire_;
  std::uint8_t* mark_;
  std::uint8_t* escape_;  // where the last escape sequence opened, music dropped
  bool open_, insert_, diverged_;
  bool drop_music_;
  bool in_music_;  // in a music string that is dropped
  unsigned pending_ = 0;
  std::uint8_t area_command_ = 0;
  std::uint8_t area_[5] = {};
};

}  // namespace mivo
