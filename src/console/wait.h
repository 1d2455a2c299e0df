// Blocking for input without spinning, and the signals that end a program.
#pragma once

#include <initializer_list>

namespace mivo {

// Blocks until one of the handles can be read or has hung up, and returns its
// position in the list. Handles of -1 are skipped. With timeout_ms >= 0 it
// gives -1 when the time runs out. A SIGTERM or SIGHUP that arrives meanwhile
// ends the program (CheckEndSignals).
int WaitForInput(std::initializer_list<int> handles, int timeout_ms = -1);

// Ends the program at once if SIGTERM or SIGHUP has arrived: the terminal is
// restored, one line goes to the sysop, exit code 1.
void CheckEndSignals();

}  // namespace mivo
