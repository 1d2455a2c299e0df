// --listen= and --link=tcp: on Windows: one TCP caller accepted, or a BBS's
// port connected to, with Winsock; the console's close ends the wait.
// winsock2.h first: the address header needs it.
#include "platform/win32/win32.h"

#include <ws2tcpip.h>

#include "cli/device_options.h"
#include "platform/host.h"
#include "platform/sockets.h"

namespace mivo {

// The socket shim (platform/sockets.h) on Winsock, started at the first
// resolution.

addrinfo* ResolveStream(const TcpAddress& a, bool passive, std::string* why) {
  WSADATA data;
  if (WSAStartup(MAKEWORD(2, 2), &data) != 0) {
    *why = "no Winsock";
    return nullptr;
  }
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = (passive ? AI_PASSIVE : 0) | AI_NUMERICSERV;
  addrinfo* found = nullptr;
  if (getaddrinfo(a.host.c_str(), a.port.c_str(), &hints, &found) != 0) {
    *why = LastSocketReason();
    return nullptr;
  }
  return found;
}

const addrinfo* NextAddress(const addrinfo& ai) { return ai.ai_next; }

void FreeAddresses(addrinfo* found) { freeaddrinfo(found); }

SocketHandle OpenSocket(const addrinfo& ai) {
  const SOCKET s = WSASocketW(ai.ai_family, ai.ai_socktype, ai.ai_protocol, nullptr, 0,
                              WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
  return s == INVALID_SOCKET ? kNoSocket : static_cast<SocketHandle>(s);
}

void CloseSocket(SocketHandle s) { closesocket(static_cast<SOCKET>(s)); }

std::string LastSocketReason() { return WindowsReason(static_cast<DWORD>(WSAGetLastError())); }

bool BindAndListen(SocketHandle handle, const addrinfo& ai) {
  const auto s = static_cast<SOCKET>(handle);
  // One program on a port at a time, as on POSIX without SO_REUSEPORT.
  const BOOL on = TRUE;
  setsockopt(s, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&on), sizeof on);
  return bind(s, ai.ai_addr, static_cast<int>(ai.ai_addrlen)) == 0 && listen(s, 1) == 0;
}

int LocalPort(SocketHandle s) {
  sockaddr_storage addr{};
  int len = sizeof addr;
  if (getsockname(static_cast<SOCKET>(s), reinterpret_cast<sockaddr*>(&addr), &len) != 0) return -1;
  return ntohs(addr.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&addr)->sin6_port
                                          : reinterpret_cast<sockaddr_in*>(&addr)->sin_port);
}

namespace {

// Waits for one of the network events on s (its event selection made for
// them), ending the program on the console's close; the events that came.
long WaitOrEnd(SOCKET s, WSAEVENT ready, ProgramEnd& end, WSANETWORKEVENTS& events) {
  for (;;) {
    // A Ctrl-Break keeps the wake event set until the keyboard takes it: then
    // only the socket is waited on, a second at a time, so the console's
    // close is still seen and the wait never spins.
    const bool interrupted = InterruptsPending();
    const HANDLE objects[2] = {ready, ControlWakeEvent()};
    const DWORD r =
        WaitForMultipleObjects(interrupted ? 1 : 2, objects, FALSE, interrupted ? 1000 : INFINITE);
    CheckEndRequest(end);
    if (r == WAIT_OBJECT_0 + 1 && !InterruptsPending()) ResetEvent(objects[1]);
    events = WSANETWORKEVENTS{};
    WSAEnumNetworkEvents(s, ready, &events);
    if (events.lNetworkEvents != 0) return events.lNetworkEvents;
  }
}

// A socket of the door's own back in plain blocking use, as the link's
// channel takes it: no event selection left on it.
void Plain(SOCKET s) {
  WSAEventSelect(s, nullptr, 0);
  u_long blocking = 0;
  ioctlsocket(s, FIONBIO, &blocking);
}

}  // namespace

int AcceptOneCaller(const TcpAddress& a, ProgramEnd& end, std::string* error) {
  const std::string where = ListenOptionText(a);
  const SocketHandle listening = ListeningSocket(a, error);
  if (listening == kNoSocket) return -1;
  const auto listener = static_cast<SOCKET>(listening);
  WSAEVENT ready = WSACreateEvent();
  WSAEventSelect(listener, ready, FD_ACCEPT);
  for (;;) {
    WSANETWORKEVENTS events;
    if (!(WaitOrEnd(listener, ready, end, events) & FD_ACCEPT)) continue;
    const SOCKET caller = accept(listener, nullptr, nullptr);
    if (caller != INVALID_SOCKET) {
      closesocket(listener);
      WSACloseEvent(ready);
      // accept gives a socket with the listener's event selection: cleared.
      Plain(caller);
      return static_cast<int>(caller);
    }
    if (WSAGetLastError() != WSAEWOULDBLOCK && WSAGetLastError() != WSAECONNRESET) break;
  }
  *error = where + ": " + LastSocketReason();
  closesocket(listener);
  WSACloseEvent(ready);
  return -1;
}

int ConnectToPort(const TcpAddress& a, ProgramEnd& end, std::string* error) {
  const SocketHandle made = FirstAddressThatWorks(
      a, false, TcpLinkOptionText(a), "cannot connect",
      [&end](SocketHandle handle, const addrinfo& ai) {
        const auto s = static_cast<SOCKET>(handle);
        // Connected without blocking (the event selection makes the socket
        // non-blocking), so that the console's close ends the wait.
        WSAEVENT ready = WSACreateEvent();
        WSAEventSelect(s, ready, FD_CONNECT);
        bool connected = connect(s, ai.ai_addr, static_cast<int>(ai.ai_addrlen)) == 0;
        if (!connected && WSAGetLastError() == WSAEWOULDBLOCK) {
          WSANETWORKEVENTS events;
          while (!(WaitOrEnd(s, ready, end, events) & FD_CONNECT)) {
          }
          const int err = events.iErrorCode[FD_CONNECT_BIT];
          connected = err == 0;
          if (!connected) WSASetLastError(err);
        }
        const int err = WSAGetLastError();
        Plain(s);
        WSACloseEvent(ready);
        WSASetLastError(err);
        return connected;
      },
      error);
  return made == kNoSocket ? -1 : static_cast<int>(made);
}

}  // namespace mivo
