// What both platforms' TCP options do alike, over the socket shim.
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

SocketHandle ListeningSocket(const TcpAddress& a, std::string* error) {
  const SocketHandle s =
      FirstAddressThatWorks(a, true, ListenOptionText(a), "cannot listen", BindAndListen, error);
  if (s != kNoSocket) {
    // The real port: --listen=0 lets the system choose one.
    const int port = LocalPort(s);
    AnnounceListening(a, port < 0 ? "?" : std::to_string(port));
  }
  return s;
}

}  // namespace mivo
