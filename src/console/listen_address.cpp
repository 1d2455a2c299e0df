/*
 * Splits a --listen= value into host, printed form and port, judging the form alone; the yes-or-no
 * check runs the same parser and drops the parts.
 */
#include "console/listen_address.h"

#include "console/host.h"

namespace mivo {

bool ParseListenAddress(const std::string& address, ListenAddress& a) {
  std::string port;
  if (!address.empty() && address[0] == '[') {
    const std::size_t close = address.find(']');
    if (close == std::string::npos || close + 1 >= address.size() || address[close + 1] != ':')
      return false;
    a.host = address.substr(1, close - 1);
    a.shown = "[" + a.host + "]";
    port = address.substr(close + 2);
  } else if (const std::size_t colon = address.rfind(':'); colon != std::string::npos) {
    a.host = address.substr(0, colon);
    a.shown = a.host;
    port = address.substr(colon + 1);
  } else {
    a.host = a.shown = "127.0.0.1";
    port = address;
  }
  // Digits only and at most five of them, so std::stoi can neither throw nor overflow: 65535
  // passes, 65536 fails. On false, a may already hold a host.
  if (a.host.empty() || port.empty() || port.size() > 5) return false;
  for (char c : port)
    if (c < '0' || c > '9') return false;
  if (std::stoi(port) > 65535) return false;
  a.port = port;
  return true;
}

bool WellFormedListenAddress(const std::string& address) {
  ListenAddress a;
  return ParseListenAddress(address, a);
}

}  // namespace mivo
