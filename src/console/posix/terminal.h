// The sysop's side on POSIX: the ncursesw mirror of the grid and the
// keyboard, or a headless stand-in.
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
// terminal is put back in its normal mode on every way out of end, takes
// end's sysop lines while it is open, and the keyboard ends the program
// through end when SIGTERM or SIGHUP has come. Curses draws on one screen at a
// time: a program has one terminal open.
LocalTerminal OpenLocalTerminal(const std::string& option, ProgramEnd& end, std::string* error);

}  // namespace mivo
