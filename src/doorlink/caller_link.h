// The caller's link for the port that the door information names (the
// FOSSIL driver's place): opened through the opener when a port is first
// used, closed and opened anew when another port is named, and flushed
// before every console wait. Port 0 names no port: a send does nothing and no
// byte is ever waiting.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "console/console.h"
#include "link/link.h"

namespace mivo {

class CallerLink {
 public:
  CallerLink(Console& console, LinkOpener opener);
  ~CallerLink();
  CallerLink(const CallerLink&) = delete;
  CallerLink& operator=(const CallerLink&) = delete;

  // PortNumber: takes effect with the next use of the link.
  void SetPort(std::int16_t port_number) { port_number_ = port_number; }
  std::int16_t Port() const { return port_number_; }
  // The link for the port, opened now if need be; nullptr for port 0. A
  // link that cannot be opened ends the door (exit code 1).
  Link* Active();

  void SendRemote(std::uint8_t byte);
  void SendRemote(const std::uint8_t* bytes, std::size_t n);
  // Link::ReadsUtf8 of the link (false for port 0).
  bool ReadsUtf8();
  // Link::Room of the link (nullptr for port 0).
  std::uint8_t* Room(std::size_t least, std::size_t* size);
  bool RemoteCharReady();
  // A read that has to wait flushes first, as every wait does.
  std::uint8_t RemoteReadChar();
  // Pushes out what the output buffer holds.
  void Flush();
  // The link's handle for WaitForInput, or -1.
  int WaitHandle();
  // Link::HangUpCheckMs and Link::CheckHangUp of the open link (0 and
  // nothing for port 0).
  std::uint32_t HangUpCheckMs();
  void CheckHangUp();
  // Passed on to every link opened (Link::SetStallLimit).
  void SetStallLimit(std::uint32_t ms, std::function<void()> on_stall);

 private:
  Console& console_;
  LinkOpener opener_;
  std::int16_t port_number_ = 0;
  std::unique_ptr<Link> link_;
  int link_port_ = 0;  // the port link_ was opened for
  std::uint32_t stall_ms_ = 0;
  std::function<void()> on_stall_;
  ConsoleHook flush_before_wait_;
  ConsoleHook hang_up_watch_;
};

}  // namespace mivo
