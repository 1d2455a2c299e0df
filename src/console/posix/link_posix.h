// The link to the caller on POSIX: a serial device, standard input and output,
// or a descriptor the BBS handed over. Output is buffered (kOutputBufferSize)
// and written whenever the buffer fills and at Flush; a hang-up ends the door
// at once through the program's end (nothing more sent, terminal restored,
// "Caller hung up", exit 1), and so do SIGTERM and SIGHUP while the link waits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "console/host.h"
#include "console/link.h"
#include "console/link_buffer.h"
#include "console/options.h"
#include "console/program_end.h"

namespace mivo {

// How often a wait looks at the carrier of a line that reports modem lines.
constexpr std::uint32_t kCarrierCheckMs = 1000;

struct LinkCore;

class PosixLink : public Link {
 public:
  explicit PosixLink(std::shared_ptr<LinkCore> core);
  ~PosixLink() override;
  PosixLink(const PosixLink&) = delete;
  PosixLink& operator=(const PosixLink&) = delete;

  using Link::Send;
  void Send(const std::uint8_t* bytes, std::size_t n) override;
  void Flush() override;
  bool CharReady() override;
  std::uint8_t ReadChar() override;
  int WaitHandle() const override;
  void CheckHangUp() override;
  std::uint32_t HangUpCheckMs() const override;
  void SetStallLimit(std::uint32_t ms, std::function<void()> on_stall) override;

  // How many write calls the link has made (for tests and benchmarks).
  std::size_t WriteCalls() const;

 private:
  std::shared_ptr<LinkCore> core_;
};

// Carrier on a serial device: modem_lines as TIOCMGET gives them, nullopt
// where the device reports none (a pty). True when DCD has dropped after
// carrier_seen, which notes every look that finds it up: a line that never
// had carrier (no DCD wired) is not a hang-up.
bool CarrierLost(std::optional<int> modem_lines, bool& carrier_seen);

// The device for COM n with --link=serial: /dev/ttyS<n-1>.
std::string SerialDeviceForPort(int port_number);

// Opens a serial device (exclusive, raw 8-bit, line speed untouched).
// nullptr and *error naming the device and the reason when it cannot be.
// What is still buffered goes out, and the modes are put back, when end ends
// the program.
std::unique_ptr<PosixLink> OpenSerialLink(const std::string& device, ProgramEnd& end,
                                          std::string* error);

// A link on descriptors that are already open and connected (a socket, a
// terminal or a pipe). nullptr and *error naming `name` when they are not.
// A terminal is put in raw mode; modes are put back at the end.
std::unique_ptr<PosixLink> OpenDescriptorLink(int in_fd, int out_fd, const std::string& name,
                                              ProgramEnd& end, std::string* error);

// MakeLinkOpener and MakeHandedOverOpener (console/host.h): on POSIX a
// handle is a descriptor number.

}  // namespace mivo
