// The sysop's side on POSIX: the ncursesw mirror of the grid and the
// keyboard (OpenTerminalDevice in platform/local_terminal.h). The
// keyboard ends the program through end when SIGTERM or SIGHUP has come.
// Curses draws on one screen at a time.
#pragma once

#include "platform/host.h"
