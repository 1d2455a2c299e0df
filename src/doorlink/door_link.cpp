#include "doorlink/door_link.h"

#include <optional>
#include <utility>

#include "doorlink/door_info_file.h"
#include "doorlink/page_file.h"
#include "doorlink/status_line.h"

namespace mivo {

DoorLink::DoorLink(Console& console, Emulator& emulator, LinkOpener opener)
    : console_(console),
      link_(console, std::move(opener)),
      keys_(console, link_),
      output_(link_, emulator) {}

void DoorLink::ShowPageFile(const CountedString& path) { mivo::ShowPageFile(output_, path); }

void DoorLink::StartDoorLink() {
  console_.EraseWindow();
  DrawStatusFrame(console_);
  output_.SetLocalOnly(false);
}

void DoorLink::ReadDoorInfo(const CountedString& path) {
  if (const std::optional<DoorInfo> info = ReadDoorInfoFile(path)) {
    UseDoorInfo(*info);
  } else {
    // Only the sysop hears and sees this; the session goes on unchanged.
    ShowDoorInfoMissing(console_, path);
  }
}

void DoorLink::UseDoorInfo(const DoorInfo& info) {
  info_ = info;
  if (explicit_remote_) {
    info_.LocalPort = false;
    if (info_.PortNumber == 0) info_.PortNumber = 1;
  }
  DrawStatusInfo(console_, info_);
  if (info_.LocalPort) output_.SetLocalOnly(true);
  link_.SetPort(info_.PortNumber);
  // A port that cannot be opened ends the door now, before any page.
  link_.Active();
}

}  // namespace mivo
