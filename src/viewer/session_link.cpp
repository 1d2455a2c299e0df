#include "viewer/session_link.h"

#include "console/host.h"

namespace mivo {

SessionLink ChooseSessionLink(const LinkOption& link, bool link_given,
                              const DoorInfo* drop, ProgramEnd& end, std::string* error) {
  SessionLink chosen;
  if (!link_given && drop != nullptr && drop->Handle >= 0) {
    // Comm type 2 is a telnet socket; type 1 a serial line, raw.
    const bool socket = drop->CommType == 2;
    chosen.opener = MakeHandedOverOpener(drop->Handle, socket, end, error);
    chosen.telnet = socket;
    return chosen;
  }
  // An explicit --link= replaces the drop file's handle, raw.
  chosen.opener = MakeLinkOpener(link, end, error);
  chosen.explicit_remote = link_given && (link.kind == LinkOption::Kind::kStdio ||
                                          link.kind == LinkOption::Kind::kDescriptor);
  return chosen;
}

}  // namespace mivo
