// The network addresses a fetch connects to, as the system gives them
// (platform/posix/compose/addresses.cpp): which are this machine's or its
// network's, and the socket for one.
#pragma once

#include <string>
#include <string_view>

struct sockaddr;

namespace mivo::compose {

// A loopback (with 0.0.0.0 and ::, which reach this machine too), private
// (RFC 1918; IPv6 unique local and site-local) or link-local address; any
// family but IPv4 and IPv6 counts as local.
bool IsLocalAddress(const sockaddr* address);
// 127.0.0.0/8 or ::1 (also as an IPv4-mapped address), in text as curl gives it.
bool IsLoopbackText(std::string_view ip);
std::string AddressText(const sockaddr* address);

// socket(2)'s descriptor, or -1.
int OpenSocket(int family, int type, int protocol);

}  // namespace mivo::compose
