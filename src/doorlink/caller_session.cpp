#include "doorlink/caller_session.h"

#include <optional>
#include <utility>

#include "doorlink/door_info_file.h"
#include "doorlink/page_file.h"
#include "doorlink/status_line.h"

namespace mivo {

CallerSession::CallerSession(Console& console, Emulator& emulator, LinkOpener opener)
    : console_(console),
      link_(console, std::move(opener)),
      keys_(console, link_),
      output_(link_, emulator) {}

void CallerSession::ShowPageFile(const CountedString& path) { mivo::ShowPageFile(output_, path); }

void CallerSession::StartDoorLink() {
  console_.EraseWindow();
  DrawStatusFrame(console_);
  output_.SetLocalOnly(false);
}

void CallerSession::ReadDoorInfo(const CountedString& path) {
  if (const std::optional<DoorInfo> info = ReadDoorInfoFile(path)) {
    UseDoorInfo(*info);
  } else {
    // Only the sysop hears and sees this; the session goes on unchanged.
    ShowDoorInfoMissing(console_, path);
    // An explicit link always serves the caller: a BBS that deleted the
    // node's file must not leave its caller in front of a silent door.
    if (explicit_remote_ && link_.Port() == 0) UseDoorInfo(DoorInfo{});
  }
}

void CallerSession::EndIfNobodyIsServed() {
  if (!sysop_absent_ || (!output_.LocalOnly() && link_.Port() != 0)) return;
  console_.GetServices().end->End(
      1,
      "Nobody to serve: no link to a caller (--link=stdio, fd:N or serial:DEVICE) and no "
      "sysop's screen or keys (--local=none)");
}

void CallerSession::UseDoorInfo(const DoorInfo& info) {
  info_ = info;
  if (explicit_remote_) {
    info_.LocalPort = false;
    if (info_.PortNumber == 0) info_.PortNumber = 1;
  }
  if (!node_.empty()) info_.NodeText = node_;
  // A stream is no COM port: its field names the node, or none.
  if (explicit_stream_ && info_.Field == PortField::kComPort) info_.Field = PortField::kNode;
  if (took_caller_itself_) info_.Field = PortField::kTelnet;
  DrawStatusInfo(console_, info_);
  if (info_.LocalPort) output_.SetLocalOnly(true);
  link_.SetPort(info_.PortNumber);
  if (info_.MinutesLeft >= 0)
    time_up_at_ms_ = console_.GetServices().clock->NowMs() +
                     static_cast<std::uint64_t>(info_.MinutesLeft) * 60000;
  UpdateLimits();
  // A port that cannot be opened ends the door now, before any page.
  link_.Active();
}

void CallerSession::SetIdleSeconds(std::uint32_t idle_seconds) {
  idle_seconds_ = idle_seconds;
  UpdateLimits();
}

void CallerSession::UpdateLimits() {
  KeyInput::Limits limits;
  const bool remote = !output_.LocalOnly() && link_.Port() != 0;
  if (remote) {
    limits.idle_ms = idle_seconds_ * 1000;
    limits.time_up_at_ms = time_up_at_ms_;
    limits.on_limit = [this](bool time_up) {
      if (time_up) EndSession("Your time is up.", "time up");
      EndSession(IdleLine(), "idle");
    };
  }
  keys_.SetLimits(std::move(limits));
  if (remote && idle_seconds_ > 0)
    link_.SetStallLimit(idle_seconds_ * 1000, [this] { EndSession(IdleLine(), "idle"); });
  else
    link_.SetStallLimit(0, nullptr);
}

CountedString CallerSession::IdleLine() const {
  return "No key for " + DecimalText(static_cast<std::int32_t>(idle_seconds_)) +
         " seconds: goodbye.";
}

void CallerSession::EndSession(const CountedString& line, const char* how) {
  // Readable whatever colour the page left, on the window's last row made
  // empty for it, and nothing after it that could scroll the page away.
  output_.SetColor(7, 0);
  output_.SendCursorPos(24, 1);
  output_.SendBoth("\x1b[K" + line);
  const Services& services = console_.GetServices();
  services.display->Refresh(console_.GetScreen());
  services.end->End(0, line.str(), how);
}

}  // namespace mivo
