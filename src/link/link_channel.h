// What a platform gives the buffered link (buffered_link.h) for one caller's
// handles: reads and writes that never block, a wait with a deadline, the
// hang-up it can see without reading, and the session's start and end. The
// channels themselves, and how each is opened, are in posix/ and win32/
// (link_channels.cpp); the declarations at the end are what each gives.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "cli/device_options.h"

namespace mivo {

class ProgramEnd;

// How often a wait looks at the carrier of a line whose drop may wake nothing
// (a serial line in local mode).
constexpr std::uint32_t kCarrierCheckMs = 1000;

class LinkChannel {
 public:
  using Deadline = std::optional<std::chrono::steady_clock::time_point>;  // nullopt: none

  // Read and Write give the number of bytes moved, or one of these.
  static constexpr long kNothingYet = 0;  // nothing there yet, or no room now
  static constexpr long kHungUp = -1;     // the caller is gone; *why may say how
  static constexpr long kFailed = -2;     // *why: the system's reason

  enum class Awaited { kInput, kRoom };
  enum class Waited {
    kReady,   // a Read (a Write for kRoom) may move bytes or tell what is wrong
    kHungUp,  // the caller is gone
    kFailed,  // *why: the system's reason
    kWoken,   // the deadline has passed, or an end request or Ctrl-Break came first
  };

  virtual ~LinkChannel() = default;

  virtual long Read(std::uint8_t* buf, std::size_t n, std::string* why) = 0;
  virtual long Write(const std::uint8_t* bytes, std::size_t n, std::string* why) = 0;
  // Blocks until what is awaited may be there, or the deadline.
  virtual Waited Wait(Awaited what, Deadline deadline, std::string* why) = 0;
  // The caller is known to be gone (carrier lost, a closed socket); reads nothing.
  virtual bool HungUp(std::string* why) = 0;
  // A line whose hang-up its wait handle may not show wants HungUp this often; 0: never.
  virtual std::uint32_t HangUpCheckMs() const { return 0; }
  // A handle for WaitForInput that shows input (or a hang-up).
  virtual int WaitHandle() const = 0;
  // Ends the program through end if it was asked to end (SIGTERM, SIGHUP,
  // the console's close): what the link does after a wait was woken.
  virtual void CheckEnd(ProgramEnd& end) = 0;
  // The first use by a session (a terminal goes raw), and the program's end
  // after the last flush (modes put back, a handle handed over closed).
  virtual void Start() {}
  virtual void Finish() {}
  // After a regular end's last flush, before Finish: the last bytes given
  // the time to leave where the program's exit would lose them (a serial
  // line drained; on a pty, whose reader may stop reading once the door has
  // exited, a short pause after the last write). Never after a hang-up.
  virtual void Settle() {}
};

// Carrier: loss of DCD after it was once up is a hang-up; a line that never
// had it (no DCD wired) is not.
class CarrierWatch {
 public:
  bool Lost(bool carrier_up) {
    if (carrier_up) seen_ = true;
    return !carrier_up && seen_;
  }

 private:
  bool seen_ = false;
};

// --- Each platform's channels. nullptr and *error naming the device or the
// handle and the system's reason when one cannot be the caller's. ---

// COM n of the door information file: /dev/ttyS<n-1>, \\.\COMn.
std::string SerialDeviceForPort(int port_number);

// A serial device for a session: exclusive, raw 8-bit, its line speed as the
// BBS set it; closed with the channel.
std::unique_ptr<LinkChannel> OpenSerialChannel(const std::string& device, std::string* error);

struct NamedChannel {
  std::unique_ptr<LinkChannel> channel;
  std::string name;  // how the link's failures name it
};

// --link=stdio or fd:N: the handles checked now (open, connected, something a
// caller can be on), put to use when a session first uses the link.
NamedChannel OptionChannel(const LinkOption& link, std::string* error);

// The handle a drop file hands over (a socket when socket_required): closed
// at the end, never shut down, so the BBS goes on with its caller.
std::unique_ptr<LinkChannel> HandedOverChannel(int handle, bool socket_required,
                                               const std::string& name, std::string* error);

// A TCP socket this process connected or accepted itself: closed at the end.
std::unique_ptr<LinkChannel> OwnSocketChannel(int socket, const std::string& name,
                                              std::string* error);

}  // namespace mivo
