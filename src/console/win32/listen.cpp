// --listen= on Windows: one TCP caller accepted with Winsock, the listening
// socket closed once it has come; the console's close ends the wait.
// winsock2.h first: the address header needs it.
#include "console/win32/win32.h"

#include <ws2tcpip.h>

#include <cstdio>

#include "console/host.h"
#include "console/options.h"

namespace mivo {
namespace {

// Reads the thread's last Winsock error, so it has to run before another socket call can replace
// that code.
std::string SocketReason() { return WindowsReason(static_cast<DWORD>(WSAGetLastError())); }

// Walks the addresses the lookup gave until one both binds and listens, and returns that socket,
// which the caller then owns. On failure it returns INVALID_SOCKET with *error filled in; after
// several failed addresses the reason shown is that of the last one tried.
SOCKET Bind(const ListenAddress& a, std::string* error) {
  const std::string where = "--listen=" + a.shown + ":" + a.port;
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
  addrinfo* found = nullptr;
  if (getaddrinfo(a.host.c_str(), a.port.c_str(), &hints, &found) != 0) {
    *error = where + ": " + SocketReason();
    return INVALID_SOCKET;
  }
  SOCKET s = INVALID_SOCKET;
  std::string why;
  for (addrinfo* ai = found; ai != nullptr && s == INVALID_SOCKET; ai = ai->ai_next) {
    s = WSASocketW(ai->ai_family, ai->ai_socktype, ai->ai_protocol, nullptr, 0,
                   WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
    if (s == INVALID_SOCKET) {
      why = SocketReason();
      continue;
    }
    // One program on a port at a time, as on POSIX without SO_REUSEPORT.
    const BOOL on = TRUE;
    setsockopt(s, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&on), sizeof on);
    if (bind(s, ai->ai_addr, static_cast<int>(ai->ai_addrlen)) != 0 || listen(s, 1) != 0) {
      // Taken before closesocket, which may set an error code of its own.
      why = SocketReason();
      closesocket(s);
      s = INVALID_SOCKET;
    }
  }
  freeaddrinfo(found);
  if (s == INVALID_SOCKET) *error = where + ": cannot listen (" + why + ")";
  return s;
}

// Asks the socket itself instead of repeating the requested port: with port 0 the system picks
// one, and getsockname tells which. The port is held in network byte order, so the bytes 1F 90
// become 8080.
std::string BoundPort(SOCKET s) {
  sockaddr_storage addr{};
  int len = sizeof addr;
  if (getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len) != 0) return "?";
  const int port = addr.ss_family == AF_INET6
                       ? ntohs(reinterpret_cast<sockaddr_in6*>(&addr)->sin6_port)
                       : ntohs(reinterpret_cast<sockaddr_in*>(&addr)->sin_port);
  return std::to_string(port);
}

}  // namespace

int AcceptOneCaller(const ListenAddress& a, ProgramEnd& end, std::string* error) {
  WSADATA data;
  if (WSAStartup(MAKEWORD(2, 2), &data) != 0) {
    *error = "--listen=" + a.shown + ":" + a.port + ": no Winsock";
    return -1;
  }
  const SOCKET listener = Bind(a, error);
  if (listener == INVALID_SOCKET) return -1;
  const std::string line = "listening on " + a.shown + ":" + BoundPort(listener) + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
  WSAEVENT ready = WSACreateEvent();
  WSAEventSelect(listener, ready, FD_ACCEPT);
  for (;;) {
    const HANDLE objects[2] = {ready, ControlWakeEvent()};
    WaitForMultipleObjects(2, objects, FALSE, INFINITE);
    CheckEndRequest(end);
    WSANETWORKEVENTS events{};
    WSAEnumNetworkEvents(listener, ready, &events);
    if (!(events.lNetworkEvents & FD_ACCEPT)) continue;
    const SOCKET caller = accept(listener, nullptr, nullptr);
    if (caller != INVALID_SOCKET) {
      closesocket(listener);
      WSACloseEvent(ready);
      // accept gives a socket with the listener's event selection: cleared.
      WSAEventSelect(caller, nullptr, 0);
      u_long blocking = 0;
      ioctlsocket(caller, FIONBIO, &blocking);
      return static_cast<int>(caller);
    }
    if (WSAGetLastError() != WSAEWOULDBLOCK && WSAGetLastError() != WSAECONNRESET) break;
  }
  *error = "--listen=" + a.shown + ":" + a.port + ": " + SocketReason();
  closesocket(listener);
  return -1;
}

}  // namespace mivo
