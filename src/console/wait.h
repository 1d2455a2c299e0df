// Blocking for input without spinning.
#pragma once

#include <initializer_list>

namespace mivo {

// Blocks until one of the handles can be read or has hung up, and returns its
// position in the list. Handles of -1 are skipped. With timeout_ms >= 0 it
// gives -1 when the time runs out. Ctrl-Break, SIGTERM and SIGHUP end the wait
// too (-1): the keyboard and the link act on them when next asked.
int WaitForInput(std::initializer_list<int> handles, int timeout_ms = -1);

}  // namespace mivo
