/*
 * Checks how addresses are sorted into local, loopback and public ones. Local turns text into a
 * socket address, trying IPv4 and then IPv6, and the first test runs its lists through it. The
 * second test hands text straight to IsLoopbackText and turns one socket address back into text
 * with AddressText.
 */
#include "compose/addresses.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <gtest/gtest.h>

namespace mivo::compose {
namespace {

// The address in text as a socket address of its family.
bool Local(const char* text) {
  sockaddr_in v4{};
  if (inet_pton(AF_INET, text, &v4.sin_addr) == 1) {
    v4.sin_family = AF_INET;
    return IsLocalAddress(reinterpret_cast<const sockaddr*>(&v4));
  }
  sockaddr_in6 v6{};
  EXPECT_EQ(inet_pton(AF_INET6, text, &v6.sin6_addr), 1) << text;
  v6.sin6_family = AF_INET6;
  return IsLocalAddress(reinterpret_cast<const sockaddr*>(&v6));
}

TEST(AddressesTest, LoopbackPrivateAndLinkLocalAddressesAreLocal) {
  for (const char* local :
       {"127.0.0.1", "127.255.0.9", "0.0.0.0", "10.1.2.3", "172.16.0.1", "172.31.255.255",
        "192.168.1.1", "169.254.169.254", "::1", "::", "fe80::1", "fc00::1", "fd12:3456::1",
        "fec0::1", "::ffff:127.0.0.1", "::ffff:192.168.0.10", "::ffff:169.254.1.1"})
    EXPECT_TRUE(Local(local)) << local;
  for (const char* public_address :
       {"8.8.8.8", "172.15.255.255", "172.32.0.1", "192.167.1.1", "169.253.0.1", "11.0.0.1",
        "1.1.1.1", "2001:db8::1", "2606:4700::1111", "::ffff:8.8.4.4", "fe00::1"})
    EXPECT_FALSE(Local(public_address)) << public_address;
}

TEST(AddressesTest, LoopbackInTheTextCurlGives) {
  for (const char* loopback : {"127.0.0.1", "127.1.2.3", "::1", "::ffff:127.0.0.1"})
    EXPECT_TRUE(IsLoopbackText(loopback)) << loopback;
  for (const char* other : {"10.0.0.1", "192.168.1.1", "::", "fe80::1", "", "localhost"})
    EXPECT_FALSE(IsLoopbackText(other)) << other;
  sockaddr_in v4{};
  v4.sin_family = AF_INET;
  inet_pton(AF_INET, "10.9.8.7", &v4.sin_addr);
  EXPECT_EQ(AddressText(reinterpret_cast<const sockaddr*>(&v4)), "10.9.8.7");
}

}  // namespace
}  // namespace mivo::compose
