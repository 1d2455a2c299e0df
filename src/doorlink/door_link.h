// The door's side of the caller: the link (the FOSSIL driver's place), key
// input from caller and sysop, the output channel that sends every byte to the
// caller and to the local emulator, page file display, and the door
// information file with the sysop's status line.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "console/console.h"
#include "console/counted_string.h"
#include "console/link.h"
#include "emulator/emulator.h"

namespace mivo {

// A plain key is its character code; an extended local key is 256 + scan code.
using KeyCode = std::uint16_t;
constexpr KeyCode kKeyUp = 328, kKeyDown = 336, kKeyLeft = 331, kKeyRight = 333;
constexpr KeyCode kKeyEscape = 27;
// What the caller's escape sequences other than ESC [ A..D give: their bytes
// are consumed and the key reads as a plain Esc, which the menu ignores.
constexpr KeyCode kKeyOtherSequence = kKeyEscape;

struct DoorInfo {
  CountedString UserFirstName;
  CountedString UserLastName;
  CountedString PortText;
  CountedString BaudText;
};

// The link is opened through the opener when PortNumber first names a port
// (and again when it names another one); a link that cannot be opened ends
// the door (exit code 1). Output is flushed before every console wait.
class DoorLink {
 public:
  DoorLink(Console& console, Emulator& emulator, LinkOpener opener);
  ~DoorLink();
  DoorLink(const DoorLink&) = delete;
  DoorLink& operator=(const DoorLink&) = delete;

  // --- Link and keys ---
  // PortNumber 0 names no port: a send does nothing, no byte is ever waiting.
  void SendRemote(std::uint8_t byte);
  bool RemoteCharReady();
  std::uint8_t RemoteReadChar();
  // Blocks (without spinning) until the caller or the sysop gives a key; the
  // caller is asked first in each pass. When both give one in the same pass,
  // the sysop's is returned and the caller's comes with the next call.
  KeyCode ReadKeyEither();
  // Pushes out what the output buffer holds.
  void Flush();

  // --- Output channel ---
  void SendBoth(const CountedString& text);
  void SendRemoteOnly(const CountedString& text);
  void ShowLocalOnly(const CountedString& text);
  void SetColor(std::uint8_t foreground, std::uint8_t background);
  void SendCursorPos(std::int16_t row, std::int16_t column);
  void SendClearScreen();
  static CountedString ColourSequence(std::uint8_t foreground, std::uint8_t background);
  static CountedString AnsiColourDigit(std::uint8_t colour);

  // --- Pages ---
  void ShowPageFile(const CountedString& path);
  // Page bytes to the caller and the local screen, in order.
  void ShowPageBytes(const std::uint8_t* bytes, std::size_t n);

  // --- Door information and status line ---
  void StartDoorLink();
  void ReadDoorInfo(const CountedString& path);
  bool LocalOnly() const { return local_only_; }
  int PortNumber() const { return port_number_; }
  const DoorInfo& Info() const { return info_; }

 private:
  Link* ActiveLink();  // nullptr for port 0
  KeyCode ReadCallerKey();


  Console& console_;
  Emulator& emulator_;
  LinkOpener opener_;
  std::unique_ptr<Link> link_;
  int link_port_ = 0;  // the port link_ was opened for
  DoorInfo info_;
  bool local_only_ = false;
  std::int16_t port_number_ = 0;
  bool have_kept_key_ = false;  // a caller key held back for the next call
  KeyCode kept_key_ = 0;
  ConsoleHook flush_before_wait_;
  ConsoleHook hang_up_watch_;
};

}  // namespace mivo
