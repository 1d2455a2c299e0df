// A caller's session as the viewer runs it: the link (the FOSSIL driver's
// place), key input from caller and sysop, the output channel that sends
// every byte to the caller and to the local emulator, page file display, and
// the door information file with the sysop's status line, each a unit of its
// own; the session holds what they share (DoorInfo, LocalOnly, PortNumber)
// and its limits and end: the idle limit, the minutes left, EndSession.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "base/counted_string.h"
#include "console/console.h"
#include "doorlink/caller_link.h"
#include "doorlink/door_info.h"
#include "doorlink/key_code.h"
#include "doorlink/key_input.h"
#include "doorlink/output_channel.h"
#include "emulator/emulator.h"
#include "link/link.h"

namespace mivo {

// The link is opened through the opener when PortNumber first names a port
// (and again when it names another one); a link that cannot be opened ends
// the door (exit code 1). Output is flushed before every console wait.
class CallerSession {
 public:
  CallerSession(Console& console, Emulator& emulator, LinkOpener opener);
  CallerSession(const CallerSession&) = delete;
  CallerSession& operator=(const CallerSession&) = delete;

  // --- Keys ---
  KeyCode ReadKeyEither() { return keys_.ReadKeyEither(); }

  // --- Output channel ---
  void SendBoth(const CountedString& text) { output_.SendBoth(text); }
  void SetColor(std::uint8_t foreground, std::uint8_t background) {
    output_.SetColor(foreground, background);
  }
  void SendCursorPos(std::int16_t row, std::int16_t column) { output_.SendCursorPos(row, column); }
  void SendClearScreen() { output_.SendClearScreen(); }
  void SetAvatarMode(AvatarMode mode) { output_.SetAvatarMode(mode); }
  void SetTerminal(TerminalKind terminal) { output_.SetTerminal(terminal); }
  void SetMusicMode(MusicMode mode) { output_.SetMusicMode(mode); }

  // --- Pages ---
  void ShowPageFile(const CountedString& path);

  // --- Door information and status line ---
  // Clears the screen, draws the empty status line, narrows the window to
  // rows 1 to 24; LocalOnly false.
  void StartDoorLink();
  // The file at path, or the sysop's notice when it cannot be opened (then
  // nothing else changes, but an explicit link that names no port yet takes
  // the defaults: it serves the caller).
  void ReadDoorInfo(const CountedString& path);
  // The information of a file that was read: status line, LocalOnly (set by
  // COM0, never cleared here), PortNumber; the port's link is opened now.
  void UseDoorInfo(const DoorInfo& info);
  // An explicit link to the caller: door information never makes the
  // session local, and names a port even when it names none. stream: not a
  // serial line, so the status line names the node where the file gives it.
  void SetExplicitRemote(bool on, bool stream = false) {
    explicit_remote_ = on;
    explicit_stream_ = on && stream;
  }
  // Nobody at the sysop's side: no screen and no keys (--local=none).
  void SetSysopAbsent(bool absent) { sysop_absent_ = absent; }
  // Once the door information is read: a session that reaches neither a
  // caller nor a sysop could never end, so it ends now (exit code 1, one
  // line).
  void EndIfNobodyIsServed();
  // The door took the caller itself (--listen): the status line says Telnet.
  void SetTookCallerItself(bool on) { took_caller_itself_ = on; }
  // The node the BBS named on the command line (--node): it stands for the
  // door information's, whatever that says. Empty: the door information's.
  void SetNode(const CountedString& node) {
    node_ = node;
    info_.NodeText = node;
  }
  // A remote session ends (exit code 0, its line to the caller, on the
  // mirror and for the sysop) when no key has come for idle_seconds (0:
  // never) or the output has not been taken for as long, and when the
  // minutes left of the door information have run out.
  void SetIdleSeconds(std::uint32_t idle_seconds);
  // The session's last line to the caller, on the mirror and for the sysop:
  // light grey on black, alone on row 24; the program ends with code 0, how
  // it ended being how. Sent only if the link takes it in time.
  [[noreturn]] void EndSession(const CountedString& line, const char* how);
  bool LocalOnly() const { return output_.LocalOnly(); }
  int PortNumber() const { return link_.Port(); }
  const DoorInfo& Info() const { return info_; }
  // The units themselves, for what the viewer does not need (tests, tools).
  // PortNumber 0 names no port: a send does nothing, no byte is ever waiting.
  CallerLink& Link() { return link_; }
  OutputChannel& Output() { return output_; }

 private:
  Console& console_;
  CallerLink link_;
  KeyInput keys_;
  OutputChannel output_;
  // The limits for the key waits of a remote session.
  void UpdateLimits();
  CountedString IdleLine() const;

  DoorInfo info_;
  CountedString node_;
  bool explicit_remote_ = false;
  bool explicit_stream_ = false;
  bool took_caller_itself_ = false;
  bool sysop_absent_ = false;
  std::uint32_t idle_seconds_ = 0;
  std::optional<std::uint64_t> time_up_at_ms_;
};

}  // namespace mivo
