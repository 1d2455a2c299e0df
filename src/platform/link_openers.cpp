// The link openers of platform/host.h, once for both platforms: each opens
// the platform's channel (link_channel.h) under a BufferedLink.
#include <string>
#include <utility>

#include "link/buffered_link.h"
#include "platform/host.h"

namespace mivo {

// Serial kinds are opened only when the returned opener is called with a port, so their failures
// reach that call's err; the other kinds open their channel here and report through error. The
// serial opener holds its own copy of link but only a reference to end, which must outlive it.
LinkOpener MakeLinkOpener(const LinkOption& link, ProgramEnd& end, std::string* error) {
  using Kind = LinkOption::Kind;
  if (link.kind == Kind::kSerialForPort || link.kind == Kind::kSerialDevice) {
    // Opened when a port is used, again for each port the door names.
    return [link, &end](int port, std::string* err) -> std::unique_ptr<Link> {
      // A copy, because the captured link is const here and must stay whole for the next call; the
      // copy is moved from below.
      std::string device = link.device;
      if (link.kind == Kind::kSerialForPort) {
        // Checked before the name is made: port 0 would otherwise become /dev/ttyS-1 on POSIX. A
        // device given by name skips this and ignores the port.
        if (port < 1) {
          *err = "COM" + std::to_string(port) + ": no such port";
          return nullptr;
        }
        device = SerialDeviceForPort(port);
      }
      std::unique_ptr<LinkChannel> channel = OpenSerialChannel(device, err);
      if (!channel) return nullptr;
      return std::make_unique<BufferedLink>(
          BufferedLink::Share(std::move(channel), std::move(device), end));
    };
  }
  if (link.kind == Kind::kTcp) {
    const int socket = ConnectToPort(link.address, end, error);
    // Becomes an empty LinkOpener, which tests false; ConnectToPort has already set *error.
    if (socket < 0) return nullptr;
    return MakeSocketOpener(socket, TcpLinkOptionText(link.address), end, error);
  }
  NamedChannel named = OptionChannel(link, error);
  if (!named.channel) return nullptr;
  return OpenerOver(BufferedLink::Share(std::move(named.channel), std::move(named.name), end));
}

LinkOpener MakeHandedOverOpener(int handle, bool socket_required, ProgramEnd& end,
                                std::string* error) {
  // Names the handle both in a failure to open and in the link's later failures, so it is moved
  // only after HandedOverChannel has used it.
  std::string name = "drop file handle " + std::to_string(handle);
  std::unique_ptr<LinkChannel> channel = HandedOverChannel(handle, socket_required, name, error);
  if (!channel) return nullptr;
  // The BBS's screen goes on in plain colours.
  return OpenerOver(BufferedLink::Share(std::move(channel), std::move(name), end, "\x1b[0m"));
}

LinkOpener MakeSocketOpener(int socket, const std::string& name, ProgramEnd& end,
                            std::string* error) {
  std::unique_ptr<LinkChannel> channel = OwnSocketChannel(socket, name, error);
  if (!channel) return nullptr;
  return OpenerOver(BufferedLink::Share(std::move(channel), name, end));
}

}  // namespace mivo
