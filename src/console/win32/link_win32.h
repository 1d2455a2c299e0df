// The link to the caller on Windows: a COM port, a socket (inherited from the
// BBS: this process's own copy of it is used), or pipes. Output is buffered
// (kOutputBufferSize) and written whenever the buffer fills and at Flush; a
// hang-up ends the door at once through the program's end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "console/host.h"
#include "console/link.h"
#include "console/link_buffer.h"
#include "console/win32/win32.h"

namespace mivo {


struct LinkCore;

class Win32Link : public Link {
 public:
  explicit Win32Link(std::shared_ptr<LinkCore> core);
  ~Win32Link() override;
  Win32Link(const Win32Link&) = delete;
  Win32Link& operator=(const Win32Link&) = delete;

  using Link::Send;
  void Send(const std::uint8_t* bytes, std::size_t n) override;
  void Flush() override;
  bool CharReady() override;
  std::uint8_t ReadChar() override;
  int WaitHandle() const override;
  void CheckHangUp() override;
  void SetStallLimit(std::uint32_t ms, std::function<void()> on_stall) override;

  // How many write calls the link has made (for tests).
  std::size_t WriteCalls() const;

 private:
  std::shared_ptr<LinkCore> core_;
};

// The device for COM n with --link=serial: \\.\COMn.
std::string SerialDeviceForPort(int port_number);

// Opens a COM port (raw 8-bit, line speed untouched). nullptr and *error
// naming the device and the reason when it cannot be.
std::unique_ptr<Win32Link> OpenSerialLink(const std::string& device, ProgramEnd& end,
                                          std::string* error);

// A link on handles that are already open and connected (a socket, a COM
// port, pipes). nullptr and *error naming `name` when they are not.
std::unique_ptr<Win32Link> OpenHandleLink(HANDLE in, HANDLE out, const std::string& name,
                                          ProgramEnd& end, std::string* error);

}  // namespace mivo
