// The --listen= value: HOST:PORT, [V6ADDR]:PORT or PORT (loopback).
#pragma once

#include <string>

namespace mivo {

struct ListenAddress {
  std::string host;   // as written, without brackets
  std::string shown;  // as printed: brackets around an IPv6 address
  std::string port;   // decimal, 0..65535
};

bool ParseListenAddress(const std::string& address, ListenAddress& a);

}  // namespace mivo
