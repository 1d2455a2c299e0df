// What each platform's signal handling (posix/signals.cpp, win32/signals.cpp)
// gives the parts written once above it, such as the sysop's keyboard
// (local_terminal.cpp): the handlers only count, and the program acts on what
// they counted when it next looks.
#pragma once

namespace mivo {

class ProgramEnd;

// How many Ctrl-Breaks (SIGINT; the console's Ctrl-Break or Ctrl-C) came
// since the last call.
int TakeInterrupts();
bool InterruptsPending();
// Ends the program through end if it was asked to end (SIGTERM or SIGHUP; the
// console's close, a log-off or shut-down): the terminal restored, one line
// for the sysop, exit code 1. Nothing while end is already ending the program.
void CheckEndRequest(ProgramEnd& end);

}  // namespace mivo
