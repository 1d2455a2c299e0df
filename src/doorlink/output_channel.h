// The output channel: everything the door shows goes to the caller and to
// the local emulator, in one pass of the emulator's grammar that also gives
// the caller's copy (translated for a UTF-8 caller); with LocalOnly, to the
// emulator alone. Also the ANSI sequences the door composes itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/counted_string.h"
#include "doorlink/avatar_ansi.h"
#include "doorlink/caller_link.h"
#include "doorlink/plain_terminal.h"
#include "emulator/emulator.h"

namespace mivo {

// --terminal: the caller's terminal draws as the PC's console does (a BBS
// terminal: every byte of the pages as it is), or is an ordinary one, to
// which the caller's copy carries the console's rules (PlainTerminal);
// unless given, plain for a caller who reads UTF-8 (and has not been given
// --avatar=pass), a BBS terminal otherwise.
enum class TerminalKind : std::uint8_t { kByCharset, kBbs, kPlain };

// --avatar: AVATAR commands to the caller as they are, or as the ANSI that
// draws the same; unless given, ANSI for a plain terminal. A plain
// terminal has AVATAR as ANSI whatever is given.
enum class AvatarMode : std::uint8_t { kByTerminal, kPass, kAnsi };

// --music: ANSI music strings to the caller or not (the sysop's side plays
// them either way); unless given, dropped wherever AVATAR goes as ANSI
// (every plain terminal), passed otherwise.
enum class MusicMode : std::uint8_t { kByAvatar, kPass, kDrop };

class OutputChannel {
 public:
  OutputChannel(CallerLink& link, Emulator& emulator) : link_(link), emulator_(emulator) {}

  bool LocalOnly() const { return local_only_; }
  void SetLocalOnly(bool local_only) { local_only_ = local_only; }
  void SetAvatarMode(AvatarMode mode) { avatar_ = mode; }
  void SetTerminal(TerminalKind terminal) { terminal_ = terminal; }
  void SetMusicMode(MusicMode mode) { music_ = mode; }

  void SendBoth(const CountedString& text);
  // The same for a run of bytes (a page).
  void SendBoth(const std::uint8_t* bytes, std::size_t n);
  void ShowLocalOnly(const CountedString& text);

  void SetColor(std::uint8_t foreground, std::uint8_t background);
  void SendCursorPos(std::int16_t row, std::int16_t column);
  void SendClearScreen();
  static CountedString ColourSequence(std::uint8_t foreground, std::uint8_t background);

 private:
  CallerLink& link_;
  Emulator& emulator_;
  void SendWithoutMusic(const std::uint8_t* bytes, std::size_t n, bool utf8);
  void SendWithoutMusic(const std::uint8_t* p, std::size_t piece, const std::uint8_t* readable_end,
                        const std::uint32_t* glyphs);
  void SendAnsi(const std::uint8_t* bytes, std::size_t n, bool utf8, bool music);
  void SendPlain(const std::uint8_t* bytes, std::size_t n, bool utf8, bool music);
  // The caller's copy of p[0..piece) through the glyphs' copy alone, in the
  // link's own room where it has one (piece is then cut to what the room
  // holds); bytes may be read up to readable_end.
  void SendGlyphs(const std::uint8_t* p, std::size_t& piece, const std::uint8_t* readable_end,
                  const std::uint32_t* glyphs);
  // wire_ made at least bytes long.
  std::uint8_t* Wire(std::size_t bytes);

  bool local_only_ = false;
  AvatarMode avatar_ = AvatarMode::kByTerminal;
  TerminalKind terminal_ = TerminalKind::kByCharset;
  MusicMode music_ = MusicMode::kByAvatar;
  std::vector<std::uint8_t> wire_;  // a translated copy of a piece, where the link has no room
  // What the caller's terminal was told, and the bytes carried in wire_
  // from one run to the next.
  AvatarToAnsi::State ansi_;
};

}  // namespace mivo
