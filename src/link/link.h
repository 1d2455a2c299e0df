// The byte link to the caller (the FOSSIL driver's place), and how one is
// opened. Implementations: BufferedLink (buffered_link.h) over each
// platform's channels, the layers the door link puts over it, and test fakes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace mivo {

class Link {
 public:
  virtual ~Link() = default;
  // Queues bytes; they go out when the buffer fills and at Flush.
  virtual void Send(const std::uint8_t* bytes, std::size_t n) = 0;
  void Send(std::uint8_t byte) { Send(&byte, 1); }
  // True when the caller's terminal reads UTF-8: what Send gets must be
  // UTF-8 already (the door's output is translated in the pass that draws
  // it locally).
  virtual bool ReadsUtf8() const { return false; }
  // Room at the end of what the link holds for the caller, so that bytes
  // made for it (the caller's copy) are written there and not copied again:
  // at least `least` bytes, all there is in *size; bytes written at the
  // room and then given to Send are queued as they lie. Nothing else may be
  // sent in between; a Send that comes after a Flush moves them. nullptr
  // where the link sees every byte first (telnet) or keeps no buffer of its
  // own.
  virtual std::uint8_t* Room(std::size_t /*least*/, std::size_t* /*size*/) { return nullptr; }
  // Returns when the kernel has taken every queued byte.
  virtual void Flush() = 0;
  // A received byte is waiting (never blocks).
  virtual bool CharReady() = 0;
  // Blocks until a byte is there.
  virtual std::uint8_t ReadChar() = 0;
  // A handle for WaitForInput, or -1.
  virtual int WaitHandle() const { return -1; }
  // Ends the program if the caller has hung up; never reads a byte.
  virtual void CheckHangUp() {}
  // A link whose hang-up its handle may not show (carrier on a line in local
  // mode) wants CheckHangUp this often while a wait for a key goes on; 0: never.
  virtual std::uint32_t HangUpCheckMs() const { return 0; }
  // Output that the caller has not taken for ms (0: no limit) calls
  // on_stall, which ends the program; nothing more is sent after it.
  virtual void SetStallLimit(std::uint32_t /*ms*/, std::function<void()> /*on_stall*/) {}
};

// Opens the link for a port number (1 = COM1). nullptr and *error (naming the
// device and the system's reason) when it cannot be opened.
using LinkOpener = std::function<std::unique_ptr<Link>(int port_number, std::string* error)>;

}  // namespace mivo
