// The sysop's side on POSIX: the ncursesw mirror of the grid and the
// keyboard, or a headless stand-in; the steady clock; the signal handlers.
#pragma once

#include <memory>
#include <string>

#include "console/platform.h"

namespace mivo {

struct LocalTerminal {
  std::unique_ptr<Display> display;
  std::unique_ptr<Keyboard> keyboard;
};

// option: "tty" (this process's terminal), "none" (headless), or the path of a
// terminal device. On failure: empty members and *error says why. The
// terminal is put back in its normal mode on every way out (AtProgramEnd).
LocalTerminal OpenLocalTerminal(const std::string& option, std::string* error);

std::unique_ptr<Clock> MakeSteadyClock();

// SIGINT (Ctrl-Break), SIGTERM, SIGHUP, SIGPIPE ignored. Call once at start.
void InstallSignalHandlers();

}  // namespace mivo
