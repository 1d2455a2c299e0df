// The caller's link on every platform, over the platform's LinkChannel:
// output gathered in a 32 KiB buffer and written when it fills and at Flush
// ("transmit with wait": Flush returns when the system has taken every byte),
// input read in blocks. A hang-up ends the door at once through the program's
// end (nothing more sent, "Caller hung up", exit 1). With a stall limit, output
// that the caller has taken no byte of until a steady-clock deadline ends the
// session; each byte taken moves the deadline on, and nothing else does (an
// early wake-up never restarts the wait). At the program's end what is still
// buffered goes out within kEndFlushMs, then the channel is finished.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "base/program_end.h"
#include "link/link.h"
#include "link/link_channel.h"

namespace mivo {

constexpr std::size_t kOutputBufferSize = 32 * 1024;
// Room past it for bytes written in place (Link::Room), so that a piece of
// the caller's copy fits whole however full the buffer is; what is written
// there goes out with the rest, in one write.
constexpr std::size_t kRoomPastBuffer = 32 * 1024;
// How long the program's end waits for the caller to take the last bytes.
constexpr std::uint32_t kEndFlushMs = 1000;

class BufferedLink : public Link {
 public:
  // One channel with its buffers, shared by every link opened on it (one for
  // each port the door names) and the program-end hook.
  class Core;

  // farewell: sent at a regular end, after what is left.
  static std::shared_ptr<Core> Share(std::unique_ptr<LinkChannel> channel, std::string name,
                                     ProgramEnd& end, std::string farewell = {});

  // The first link on a core puts its channel to use and hooks the program's end.
  explicit BufferedLink(std::shared_ptr<Core> core);
  // Closing a link (another port) sends what it holds first.
  ~BufferedLink() override;
  BufferedLink(const BufferedLink&) = delete;
  BufferedLink& operator=(const BufferedLink&) = delete;

  using Link::Send;
  void Send(const std::uint8_t* bytes, std::size_t n) override;
  std::uint8_t* Room(std::size_t least, std::size_t* size) override;
  void Flush() override;
  bool CharReady() override;
  std::uint8_t ReadChar() override;
  int WaitHandle() const override;
  void CheckHangUp() override;
  std::uint32_t HangUpCheckMs() const override;
  void SetStallLimit(std::uint32_t ms, std::function<void()> on_stall) override;

  // How many writes the link has asked of its channel (for tests and benchmarks).
  std::size_t WriteCalls() const;

 private:
  std::shared_ptr<Core> core_;
};

// A link on core for every port the door names.
LinkOpener OpenerOver(std::shared_ptr<BufferedLink::Core> core);

}  // namespace mivo
