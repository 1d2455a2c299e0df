#include "viewer/session_link.h"

#include <string>

#include "platform/host.h"

namespace mivo {

TelnetMode SessionTelnet(std::optional<bool> option, TelnetMode by_link) {
  if (option) return *option ? TelnetMode::kOffer : TelnetMode::kRaw;
  return by_link;
}

SessionLink ChooseSessionLink(const DoorOptions& options, DoorInfo* drop, ProgramEnd& end,
                              std::string* error) {
  using Kind = LinkOption::Kind;
  SessionLink chosen;
  TelnetMode by_link = TelnetMode::kRaw;
  if (options.listen) {
    // The caller's socket is then the link, remote and a telnet server's.
    const int caller = AcceptOneCaller(*options.listen, end, error);
    if (caller < 0) return chosen;
    chosen.opener = MakeSocketOpener(caller, "--listen caller", end, error);
    chosen.explicit_remote = chosen.explicit_stream = chosen.took_caller = true;
    chosen.handle = caller;
    chosen.telnet = SessionTelnet(options.telnet, TelnetMode::kOffer);
    return chosen;
  }
  if (!options.link_given && drop != nullptr && drop->Handle < 0 &&
      (drop->CommType == 1 || drop->CommType == 2)) {
    // A BBS that cannot share its socket writes handle -1 and runs the door
    // on a pty: without --link=stdio nobody would be served.
    *error = "the drop file's DOOR32.SYS comm type " + std::to_string(drop->CommType) +
             " names no usable handle: give --link=stdio (the caller on standard input and "
             "output), --link=fd:N or --link=tcp:[HOST:]PORT";
    return chosen;
  }
  if (!options.link_given && drop != nullptr && drop->HandleMayBeSocket) {
    // WWIV's comm type 0: its handle is a remote caller's telnet socket
    // when it is one; anything else leaves the session local.
    std::string not_socket;
    chosen.opener = MakeHandedOverOpener(drop->Handle, true, end, &not_socket);
    if (chosen.opener) {
      TakeHandleAsSocket(*drop);
      chosen.handle = drop->Handle;
      chosen.telnet = SessionTelnet(options.telnet, HandedOverSocketTelnet(drop->BbsId.str()));
      return chosen;
    }
  }
  if (!options.link_given && drop != nullptr && drop->Handle >= 0) {
    // Comm type 2 is a socket, the BBS's telnet connection or its
    // pass-through; type 1 a serial line, raw.
    const bool socket = drop->CommType == 2;
    chosen.opener = MakeHandedOverOpener(drop->Handle, socket, end, error);
    chosen.handle = drop->Handle;
    if (socket) by_link = HandedOverSocketTelnet(drop->BbsId.str());
    chosen.telnet = SessionTelnet(options.telnet, by_link);
    return chosen;
  }
  // An explicit --link= replaces the drop file's handle, raw; tcp: connects
  // to the BBS's port now.
  const LinkOption& link = options.link;
  chosen.opener = MakeLinkOpener(link, end, error);
  chosen.explicit_stream = options.link_given && (link.kind == Kind::kStdio ||
                                                  link.kind == Kind::kDescriptor ||
                                                  link.kind == Kind::kTcp);
  chosen.explicit_remote =
      chosen.explicit_stream || (options.link_given && link.kind == Kind::kSerialDevice);
  if (options.link_given && link.kind == Kind::kStdio) chosen.handle = 1;
  if (options.link_given && link.kind == Kind::kDescriptor) chosen.handle = link.fd;
  chosen.telnet = SessionTelnet(options.telnet, by_link);
  return chosen;
}

}  // namespace mivo
