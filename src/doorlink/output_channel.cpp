#include "doorlink/output_channel.h"

#include <algorithm>
#include <cstring>

#include "base/cp437.h"
#include "doorlink/utf8_writer.h"
#include "emulator/glyph_rules.h"

namespace mivo {
namespace {

// The caller's part of the emulator's pass over a run the caller reads as
// it is: the run goes to the link up to the end of each piece of music
// before the piece plays, the rest when the pass is over.
class CallerBytes : public syntax::IgnoreEvents {
 public:
  CallerBytes(CallerLink& link, const std::uint8_t* bytes)
      : link_(link), sent_(bytes), seen_(bytes) {}
  void Finish(const std::uint8_t* end) { SendTo(end); }

  void Sequence(const std::uint8_t* p, std::size_t n) { seen_ = p + n; }
  void Music(const CountedString&) { SendTo(seen_); }

 private:
  void SendTo(const std::uint8_t* end) {
    if (end > sent_) link_.SendRemote(sent_, static_cast<std::size_t>(end - sent_));
    sent_ = end;
  }

  CallerLink& link_;
  const std::uint8_t* sent_;  // what the link has been given
  const std::uint8_t* seen_;  // the end of the last sequence span: music ends in one
};

// The same for a caller who reads UTF-8: the run translated in the pass,
// into the link's own room (in_place) or a buffer the link copies from.
class CallerUtf8 : public Utf8Writer {
 public:
  CallerUtf8(CallerLink& link, std::uint8_t* wire, const std::uint32_t* glyphs, bool in_place)
      : Utf8Writer(wire, glyphs), link_(&link), wire_(wire), in_place_(in_place) {}
  void Finish() {
    link_->SendRemote(wire_, static_cast<std::size_t>(End() - wire_));
    // The link holds the bytes where they lie: the next go after them.
    if (in_place_)
      wire_ = End();
    else
      Rewind(wire_);
  }
  void Music(const CountedString&) { Finish(); }

 private:
  CallerLink* link_;
  std::uint8_t* wire_;
  bool in_place_;
};

// --music=drop for a BBS terminal: the copy as CallerUtf8 makes it (or the
// bytes as they are, with Cp437GlyphTable), but each music string left out
// whole, from the ESC that opens it to the byte that ends it. An escape
// sequence still open at the end of a run may yet open one: its bytes wait
// at the start of the buffer (held of them) for the runs that tell.
class CallerWithoutMusic : public Utf8Writer {
 public:
  // Bytes of an open sequence kept at most; a longer one goes as it is.
  static constexpr std::size_t kMaxHeld = 1024;

  CallerWithoutMusic(CallerLink& link, const Emulator& emulator, std::uint8_t* wire,
                     const std::uint32_t* glyphs, std::size_t& held)
      : Utf8Writer(wire + held, glyphs),
        link_(&link),
        emulator_(&emulator),
        wire_(wire),
        escape_(wire),
        held_(&held),
        in_music_(emulator.InMusic()) {}

  void Finish() {
    std::uint8_t* end = o_;
    if (emulator_->InEscape() && o_ - escape_ <= static_cast<std::ptrdiff_t>(kMaxHeld))
      end = escape_;
    if (end > wire_) link_->SendRemote(wire_, static_cast<std::size_t>(end - wire_));
    *held_ = static_cast<std::size_t>(o_ - end);
    std::memmove(wire_, end, *held_);
    o_ = wire_ + *held_;
    escape_ = wire_;
  }

  void EscapeOpens() { escape_ = o_; }
  void Sequence(const std::uint8_t* p, std::size_t n) {
    if (!in_music_) Utf8Writer::Sequence(p, n);
  }
  void MusicBegins() {
    o_ = escape_;
    in_music_ = true;
  }
  // What came before the piece reaches the caller before it plays.
  void Music(const CountedString&) {
    if (o_ > wire_) link_->SendRemote(wire_, static_cast<std::size_t>(o_ - wire_));
    o_ = wire_;
    escape_ = wire_;
  }
  void MusicEnds() { in_music_ = false; }

 private:
  CallerLink* link_;
  const Emulator* emulator_;
  std::uint8_t* wire_;
  std::uint8_t* escape_;  // where the last escape sequence opened
  std::size_t* held_;
  bool in_music_;  // in a music string: its bytes are not written
};

// A run goes through the UTF-8 caller's pass in pieces, so its buffer
// stays small; in the link's own buffer a piece is at most what its room
// holds, and the room is made when less than kLeastPiece's is left.
constexpr std::size_t kTranslatePiece = 8 * 1024;
constexpr std::size_t kLeastPiece = 1024;

}  // namespace

void OutputChannel::SendBoth(const CountedString& text) {
  SendBoth(reinterpret_cast<const std::uint8_t*>(text.view().data()), text.size());
}

void OutputChannel::SendBoth(const std::uint8_t* bytes, std::size_t n) {
  // One pass of the emulator's grammar draws the run and gives the caller's
  // copy. The caller has every byte before the local screen shows it (the
  // mirror is brought up to date only when the door waits), and while a
  // piece of music plays, the bytes up to its end and nothing after them.
  if (local_only_) return emulator_.PutBytes(bytes, n);
  const bool utf8 = link_.ReadsUtf8();
  const bool plain = terminal_ == TerminalKind::kPlain || (terminal_ == TerminalKind::kByCharset &&
                                                           utf8 && avatar_ != AvatarMode::kPass);
  // Music, unless told, goes where AVATAR does as it is: terminals that need
  // AVATAR as ANSI show a music string as text, or read its ESC [ M as
  // deleting a line.
  const bool ansi = plain || avatar_ == AvatarMode::kAnsi;
  const bool music = music_ == MusicMode::kPass || (music_ == MusicMode::kByAvatar && !ansi);
  if (plain) return SendPlain(bytes, n, utf8, music);
  if (ansi) return SendAnsi(bytes, n, utf8, music);
  if (!music) return SendWithoutMusic(bytes, n, utf8);
  if (!utf8) {
    emulator_.PutBytes(bytes, n, CallerBytes(link_, bytes)).Finish(bytes + n);
    return;
  }
  for (std::size_t at = 0; at < n;) {
    std::size_t piece = std::min(kTranslatePiece, n - at);
    SendGlyphs(bytes + at, piece, bytes + n, Utf8GlyphTable());
    at += piece;
  }
}

std::uint8_t* OutputChannel::Wire(std::size_t bytes) {
  // Grown, never shrunk: bytes carried at its start stay where they are.
  if (wire_.size() < bytes) wire_.resize(bytes);
  return wire_.data();
}

void OutputChannel::SendGlyphs(const std::uint8_t* p, std::size_t& piece,
                               const std::uint8_t* readable_end, const std::uint32_t* glyphs) {
  CallerUtf8 caller = [&] {
    std::size_t size = 0;
    if (std::uint8_t* room = link_.Room(Utf8Writer::MaxWireBytes(kLeastPiece), &size)) {
      piece = std::min(piece, (size - Utf8Writer::MaxWireBytes(0)) / 3);
      return CallerUtf8(link_, room, glyphs, true);
    }
    return CallerUtf8(link_, Wire(Utf8Writer::MaxWireBytes(kTranslatePiece)), glyphs, false);
  }();
  caller.ReadableTo(readable_end);
  emulator_.PutBytes(p, piece, caller).Finish();
}

// Without the music, in wire_: a piece whose escape sequence is still open
// at its end keeps its bytes there for the next.
void OutputChannel::SendWithoutMusic(const std::uint8_t* p, std::size_t piece,
                                     const std::uint8_t* readable_end,
                                     const std::uint32_t* glyphs) {
  CallerWithoutMusic caller(link_, emulator_, Wire(AvatarToAnsi::WireBytes(kTranslatePiece)),
                            glyphs, ansi_.carried);
  caller.ReadableTo(readable_end);
  emulator_.PutBytes(p, piece, caller).Finish();
}

void OutputChannel::SendWithoutMusic(const std::uint8_t* bytes, std::size_t n, bool utf8) {
  const std::uint32_t* glyphs = utf8 ? Utf8GlyphTable() : Cp437GlyphTable();
  for (std::size_t at = 0; at < n; at += kTranslatePiece)
    SendWithoutMusic(bytes + at, std::min(kTranslatePiece, n - at), bytes + n, glyphs);
}

void OutputChannel::SendAnsi(const std::uint8_t* bytes, std::size_t n, bool utf8, bool music) {
  const std::uint32_t* glyphs = utf8 ? Utf8GlyphTable() : Cp437GlyphTable();
  for (std::size_t at = 0; at < n;) {
    std::size_t piece = std::min(kTranslatePiece, n - at);
    const std::uint8_t* p = bytes + at;
    // With nothing of a command open or owed to the terminal, a piece in
    // which no command or repeat can start is the glyphs' copy as it is
    // (most pages have none): the same bytes, without the checks.
    if (!ansi_.insert && !ansi_.diverged && !ansi_.open && !syntax::MayOpenAvatar(p, piece)) {
      if (music)
        SendGlyphs(p, piece, bytes + n, glyphs);
      else
        SendWithoutMusic(p, piece, bytes + n, glyphs);
      at += piece;
      continue;
    }
    AvatarToAnsi caller(link_, emulator_, Wire(AvatarToAnsi::WireBytes(kTranslatePiece)), glyphs,
                        ansi_, /*drop_music=*/!music);
    caller.ReadableTo(bytes + n);
    caller = emulator_.PutBytes(p, piece, caller);
    caller.Finish();
    at += piece;
  }
}

void OutputChannel::SendPlain(const std::uint8_t* bytes, std::size_t n, bool utf8, bool music) {
  std::uint8_t* wire = Wire(AvatarToAnsi::WireBytes(kTranslatePiece));
  const std::uint32_t* glyphs = utf8 ? Utf8GlyphTable() : Cp437GlyphTable();
  for (std::size_t at = 0; at < n; at += kTranslatePiece) {
    const std::size_t piece = std::min(kTranslatePiece, n - at);
    emulator_
        .PutBytes(bytes + at, piece, PlainTerminal(link_, emulator_, wire, glyphs, ansi_, music))
        .Finish();
  }
}

void OutputChannel::ShowLocalOnly(const CountedString& text) {
  for (std::size_t i = 0; i < text.size(); ++i) emulator_.EmulatorPutChar(text[i]);
}

void OutputChannel::SetColor(std::uint8_t foreground, std::uint8_t background) {
  SendBoth(ColourSequence(foreground, background));
}

void OutputChannel::SendCursorPos(std::int16_t row, std::int16_t column) {
  CountedString text;
  text.push_back(glyph_rules::kEsc);
  text += "[";
  text += DecimalText(row);
  text += ";";
  text += DecimalText(column);
  text += "H";
  SendBoth(text);
}

void OutputChannel::SendClearScreen() {
  CountedString text;
  text.push_back(glyph_rules::kEsc);
  text += "[2J";
  SendBoth(text);
}

CountedString OutputChannel::ColourSequence(std::uint8_t foreground, std::uint8_t background) {
  // Bright from 8 up, then the colour modulo 8.
  const auto bits = [](std::uint8_t colour) {
    return colour > 7 ? 8 | ((colour - 8) % 8) : colour % 8;
  };
  const std::array<std::uint8_t, 16>& sgr =
      kColourSequences[static_cast<std::uint8_t>(bits(foreground) | (bits(background) << 4))];
  return CountedString(std::string_view(reinterpret_cast<const char*>(sgr.data()), sgr[15]));
}

}  // namespace mivo
