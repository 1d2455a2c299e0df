// The TCP sockets of --listen= and --link=tcp: (AcceptOneCaller and
// ConnectToPort, each platform's listen.cpp) as far as they are the same on
// both systems, written once (sockets.cpp) over
// a small socket shim that each platform gives (the end of this file, in
// posix/listen.cpp and win32/listen.cpp).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "cli/device_options.h"

struct addrinfo;  // the resolver's answer, one address of it, on both systems

namespace mivo {

// A socket as the shim carries it: a POSIX descriptor, a Winsock SOCKET.
using SocketHandle = std::intptr_t;
constexpr SocketHandle kNoSocket = -1;

// A socket for the first of the addresses a's host resolves to (passive: to
// listen on) that setup (bind and listen, or connect) takes. kNoSocket and
// *error when none does ("WHERE: FAILED (the last address's reason)") or the
// name does not resolve ("WHERE: reason").
using SocketSetup = std::function<bool(SocketHandle s, const addrinfo& ai)>;
SocketHandle FirstAddressThatWorks(const TcpAddress& a, bool passive, const std::string& where,
                                   const std::string& failed, const SocketSetup& setup,
                                   std::string* error);

// A socket bound to the first of a's addresses that takes it and listening
// for one caller, announced with the "listening on" line and the port it got:
// kNoSocket and *error ("--listen=...: cannot listen (reason)") when none does.
SocketHandle ListeningSocket(const TcpAddress& a, std::string* error);

// --- Each platform's shim ---

// The stream addresses of a's host and port (numeric), in the resolver's
// order: nullptr and *why when there are none.
addrinfo* ResolveStream(const TcpAddress& a, bool passive, std::string* why);
const addrinfo* NextAddress(const addrinfo& ai);
void FreeAddresses(addrinfo* found);
// A socket for ai that child programs do not inherit; kNoSocket when none.
SocketHandle OpenSocket(const addrinfo& ai);
// s bound to ai and listening for one caller, by the platform's rule for a
// port that another program holds or has just let go.
bool BindAndListen(SocketHandle s, const addrinfo& ai);
void CloseSocket(SocketHandle s);
// The system's reason for the socket call that failed last.
std::string LastSocketReason();
// The port s is bound to; -1 when the system cannot tell.
int LocalPort(SocketHandle s);

}  // namespace mivo
