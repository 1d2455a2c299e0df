// Which link the session's caller is on: an explicit --link=, the handle a
// DOOR32.SYS drop file hands over, or the serial default.
#pragma once

#include <string>

#include "console/link.h"
#include "console/options.h"
#include "console/program_end.h"
#include "doorlink/door_info.h"

namespace mivo {

struct SessionLink {
  LinkOpener opener;  // empty when the link cannot be used (then *error)
  // --link=stdio, fd:N or serial:DEVICE: the session is remote whatever
  // port the drop file names, and whether the door information can be read.
  bool explicit_remote = false;
  // The explicit link is a stream (stdio or fd:N, not a serial line): the
  // status line names the drop file's node.
  bool explicit_stream = false;
  // The link speaks telnet: a DOOR32.SYS comm type 2 socket.
  bool telnet = false;
};

// link: the --link= value; link_given: it was on the command line.
// drop: the --dropfile's information, or nullptr. A DOOR32.SYS comm type 1
// or 2 without a handle needs an explicit link: no opener, and *error says so.
SessionLink ChooseSessionLink(const LinkOption& link, bool link_given,
                              const DoorInfo* drop, ProgramEnd& end, std::string* error);

}  // namespace mivo
