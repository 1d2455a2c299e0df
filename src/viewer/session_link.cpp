#include "viewer/session_link.h"

#include <string>

#include "console/host.h"

namespace mivo {

SessionLink ChooseSessionLink(const LinkOption& link, bool link_given,
                              const DoorInfo* drop, ProgramEnd& end, std::string* error) {
  SessionLink chosen;
  if (!link_given && drop != nullptr && drop->Handle < 0 &&
      (drop->CommType == 1 || drop->CommType == 2)) {
    // A BBS that cannot share its socket writes handle -1 and runs the door
    // on a pty: without --link=stdio nobody would be served.
    *error = "the drop file's DOOR32.SYS comm type " + std::to_string(drop->CommType) +
             " names no usable handle: give --link=stdio (the caller on standard input and "
             "output) or --link=fd:N";
    return chosen;
  }
  if (!link_given && drop != nullptr && drop->Handle >= 0) {
    // Comm type 2 is a telnet socket; type 1 a serial line, raw.
    const bool socket = drop->CommType == 2;
    chosen.opener = MakeHandedOverOpener(drop->Handle, socket, end, error);
    chosen.telnet = socket;
    return chosen;
  }
  // An explicit --link= replaces the drop file's handle, raw.
  chosen.opener = MakeLinkOpener(link, end, error);
  chosen.explicit_stream = link_given && (link.kind == LinkOption::Kind::kStdio ||
                                          link.kind == LinkOption::Kind::kDescriptor);
  chosen.explicit_remote =
      chosen.explicit_stream || (link_given && link.kind == LinkOption::Kind::kSerialDevice);
  return chosen;
}

}  // namespace mivo
