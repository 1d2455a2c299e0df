// The caller's channels on POSIX (link/link_channel.h): a serial device,
// standard input and output, or a descriptor the BBS handed over, each a
// socket, a terminal (made raw while in use) or a pipe. SIGTERM and SIGHUP
// end a wait on them.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "base/program_end.h"
#include "link/buffered_link.h"
#include "link/link_channel.h"

namespace mivo {

// Carrier on a serial device: modem_lines as TIOCMGET gives them, nullopt
// where the device reports none (a pty, which is never without carrier).
bool CarrierLost(std::optional<int> modem_lines, CarrierWatch& watch);

// A link on descriptors that are already open and connected (a socket, a
// terminal or a pipe), for tests and benchmarks on descriptors of their own.
// nullptr and *error naming `name` when they are not.
std::unique_ptr<BufferedLink> OpenDescriptorLink(int in_fd, int out_fd, const std::string& name,
                                                 ProgramEnd& end, std::string* error);

}  // namespace mivo
