// The address helpers both platforms' TCP options use, over the socket shim.
#include "platform/sockets.h"

namespace mivo {

SocketHandle FirstAddressThatWorks(const TcpAddress& a, bool passive, const std::string& where,
                                   const std::string& failed, const SocketSetup& setup,
                                   std::string* error) {
  std::string why;
  addrinfo* found = ResolveStream(a, passive, &why);
  if (found == nullptr) {
    *error = where + ": " + why;
    return kNoSocket;
  }
  SocketHandle s = kNoSocket;
  for (const addrinfo* ai = found; ai != nullptr && s == kNoSocket; ai = NextAddress(*ai)) {
    s = OpenSocket(*ai);
    if (s == kNoSocket) {
      why = LastSocketReason();
    } else if (!setup(s, *ai)) {
      why = LastSocketReason();  // before the close can change it
      CloseSocket(s);
      s = kNoSocket;
    }
  }
  FreeAddresses(found);
  if (s == kNoSocket) *error = where + ": " + failed + " (" + why + ")";
  return s;
}

std::string BoundPort(SocketHandle s) {
  const int port = LocalPort(s);
  return port < 0 ? "?" : std::to_string(port);
}

}  // namespace mivo
