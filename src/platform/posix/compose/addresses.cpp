/*
 * Tells local addresses from outside ones and turns socket addresses into text. IPv4 ranges are
 * tested on host-order integers, and an IPv4-mapped IPv6 address is unwrapped and judged by the
 * IPv4 rule, so both forms of one address get the same answer. Nothing is kept between calls.
 */
#include "compose/addresses.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdint>
#include <cstring>

namespace mivo::compose {
namespace {

// 0/8, 10/8, 127/8, 169.254/16, 172.16/12, 192.168/16.
bool LocalV4(std::uint32_t a) {
  return (a >> 24) == 0 || (a >> 24) == 10 || (a >> 24) == 127 || (a >> 16) == 0xA9FE ||
         (a >> 20) == 0xAC1 || (a >> 16) == 0xC0A8;
}

std::uint32_t EmbeddedV4(const in6_addr& a) {
  std::uint32_t v4;
  std::memcpy(&v4, &a.s6_addr[12], 4);
  return ntohl(v4);
}

}  // namespace

bool IsLocalAddress(const sockaddr* address) {
  if (address->sa_family == AF_INET)
    return LocalV4(ntohl(reinterpret_cast<const sockaddr_in*>(address)->sin_addr.s_addr));
  // A family other than IPv4 and IPv6 counts as local.
  if (address->sa_family != AF_INET6) return true;
  const in6_addr& a = reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr;
  if (IN6_IS_ADDR_V4MAPPED(&a)) return LocalV4(EmbeddedV4(a));
  return IN6_IS_ADDR_LOOPBACK(&a) || IN6_IS_ADDR_UNSPECIFIED(&a) || IN6_IS_ADDR_LINKLOCAL(&a) ||
         IN6_IS_ADDR_SITELOCAL(&a) || (a.s6_addr[0] & 0xFE) == 0xFC;
}

bool IsLoopbackText(std::string_view ip) {
  // inet_pton needs a terminated string, which a string_view does not promise.
  const std::string text(ip);
  in_addr v4{};
  if (inet_pton(AF_INET, text.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  in6_addr v6{};
  // Text that is not a numeric address, such as a host name, is not loopback.
  if (inet_pton(AF_INET6, text.c_str(), &v6) != 1) return false;
  if (IN6_IS_ADDR_V4MAPPED(&v6)) return (EmbeddedV4(v6) >> 24) == 127;
  return IN6_IS_ADDR_LOOPBACK(&v6);
}

std::string AddressText(const sockaddr* address) {
  char text[INET6_ADDRSTRLEN] = {};
  if (address->sa_family == AF_INET)
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(address)->sin_addr, text, sizeof text);
  else if (address->sa_family == AF_INET6)
    inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr, text,
              sizeof text);
  return text[0] != '\0' ? text : "an address of another family";
}

int OpenSocket(int family, int type, int protocol) { return socket(family, type, protocol); }

}  // namespace mivo::compose
