// --listen=[HOST:]PORT: the door waits for one TCP caller itself.
#pragma once

#include <string>

#include "console/program_end.h"

namespace mivo {

// HOST:PORT, [V6ADDR]:PORT or PORT (loopback), PORT a decimal 0..65535.
bool WellFormedListenAddress(const std::string& address);

// Binds address, prints "listening on HOST:PORT" (the real port) on standard
// error, accepts one caller and closes the listening socket. The connected
// descriptor, or -1 and *error when the address cannot be bound. SIGTERM and
// SIGHUP while waiting end the program through end.
int AcceptOneCaller(const std::string& address, ProgramEnd& end, std::string* error);

}  // namespace mivo
