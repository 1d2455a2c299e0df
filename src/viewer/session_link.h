// Which link the session's caller is on: an explicit --link=, the caller
// --listen took, the handle a DOOR32.SYS drop file hands over, or the serial
// default; and whether it speaks telnet.
#pragma once

#include <string>

#include "base/program_end.h"
#include "doorlink/door_info.h"
#include "doorlink/telnet.h"
#include "link/link.h"
#include "viewer/door_options.h"

namespace mivo {

struct SessionLink {
  LinkOpener opener;  // empty when the link cannot be used (then *error)
  // --link=stdio, fd:N, serial:DEVICE, tcp: or --listen: the session is remote
  // whatever port the drop file names, and whether the door information can
  // be read.
  bool explicit_remote = false;
  // The explicit link is a stream (not a serial line): the status line
  // names the drop file's node.
  bool explicit_stream = false;
  // --listen: the door took its caller itself.
  bool took_caller = false;
  // The caller's handle where the door is given one (stdio's is standard
  // output); -1 for a serial line.
  int handle = -1;
  TelnetMode telnet = TelnetMode::kRaw;
};

// drop: the --dropfile's information, or nullptr. A DOOR32.SYS comm type 1
// or 2 without a handle needs an explicit link: no opener, and *error says
// so. A handle that may be a socket (WWIV's comm type 0) and is one makes
// *drop a socket's hand-over. --listen waits for its caller here; a port
// that cannot be bound gives no opener either.
SessionLink ChooseSessionLink(const DoorOptions& options, DoorInfo* drop, ProgramEnd& end,
                              std::string* error);

// --telnet=on or off wins; unset, the link's own: --listen offers, a
// DOOR32.SYS socket answers (raw where Synchronet handed it over), the rest
// are raw.
TelnetMode SessionTelnet(std::optional<bool> option, TelnetMode by_link);

}  // namespace mivo
