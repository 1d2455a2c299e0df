// What the programs' composition roots take from the platform they are linked
// with (posix/ or win32/): the real end, the sysop's terminal, the clock, the
// speaker, the caller's link and the command line, made as the interfaces of
// services.h. Each platform implements every declaration here, but for the
// link openers, which are written once (link_openers.cpp) over each
// platform's channels (link_channel.h); nothing else needs to know which
// platform it is.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/program_end.h"
#include "cli/device_options.h"
#include "console/services.h"
#include "link/link.h"

namespace mivo {

// The program's real end: sysop lines on standard error while no terminal
// takes them, and the process ends once the clean-up has run.
std::unique_ptr<ProgramEnd> MakeProgramEnd();

// The words after the program's name, as the host hands them over. Called
// first: it also puts standard output and error in the platform's byte mode.
std::vector<std::string> ProgramArguments(int argc, char** argv);

// Ctrl-Break, termination and hang-up of the program's own session are
// watched from here on. Call once at start.
void InstallSignalHandlers();

// Pauses on the steady clock; a termination request ends them through end.
std::unique_ptr<Clock> MakeSteadyClock(ProgramEnd& end);

struct LocalTerminal {
  std::unique_ptr<Display> display;
  std::unique_ptr<Keyboard> keyboard;
};

// option: "tty" (this process's terminal or console), "none" (headless), or a
// terminal device. On failure: empty members and *error says why. The
// terminal is put back in its normal mode on every way out of end and takes
// end's sysop lines while it is open. A program has one terminal open.
LocalTerminal OpenLocalTerminal(const std::string& option, ProgramEnd& end, std::string* error);

// nullptr and *error set when the backend cannot be opened. The speaker is
// turned off (a WAV file finished) when end ends the program.
std::unique_ptr<Speaker> MakeSpeaker(const SpeakerOption& option, ProgramEnd& end,
                                     std::string* error);

// stdio and fd:N are checked at once and tcp: connects at once (ConnectToPort);
// serial devices are opened when a port is first used. An empty opener and
// *error for a handle that cannot be the caller's or a port that refuses.
LinkOpener MakeLinkOpener(const LinkOption& link, ProgramEnd& end, std::string* error);

// The handle a DOOR32.SYS drop file hands over (comm type 1 or 2): checked
// now (open, connected; a socket when socket_required), made raw if it is a
// serial line (line speed untouched). At the end it gets ESC[0m and is
// closed, never shut down. An empty opener and *error when it is not usable.
LinkOpener MakeHandedOverOpener(int handle, bool socket_required, ProgramEnd& end,
                                std::string* error);

// A connected TCP socket this process made itself (connected out, or
// accepted): checked now; closed at the end. name: how failures name it.
LinkOpener MakeSocketOpener(int socket, const std::string& name, ProgramEnd& end,
                            std::string* error);

// When standard error is the caller's link itself (the same device or
// socket as handle: a BBS that runs the door on a pty), it is pointed at the
// null device, so the caller gets the door's lines once, not again as the
// sysop's. Nothing otherwise, and nothing on Windows.
void QuietStandardErrorOnLink(int handle);

// Binds address, prints "listening on HOST:PORT" (the real port) on standard
// error, accepts one caller and closes the listening socket. The connected
// handle, or -1 and *error when the address cannot be bound.
int AcceptOneCaller(const TcpAddress& address, ProgramEnd& end, std::string* error);

// Connects to address (each address its host resolves to, in turn): the
// connected handle, or -1 and *error (one line) when nothing takes the
// connection. SIGTERM and SIGHUP (the console's close) while it waits end the
// program through end.
int ConnectToPort(const TcpAddress& address, ProgramEnd& end, std::string* error);

// The program's own handlers for its end signals, set aside while a child
// program runs and put back afterwards (the saved interrupt vectors' swap).
class SavedSignals {
 public:
  SavedSignals();
  ~SavedSignals();
  SavedSignals(const SavedSignals&) = delete;
  SavedSignals& operator=(const SavedSignals&) = delete;

  // The first call sets the program's handlers aside; the second puts them
  // back exactly, and so on in turn.
  void Swap();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace mivo
