// Between the signal handlers and the rest of the POSIX layer: the handlers
// only count and write one byte to a self-pipe, so poll() wakes up.
#pragma once

namespace mivo {

// The read end of the self-pipe; -1 before InstallSignalHandlers.
int SignalWakeHandle();
// Empties the self-pipe (the counts stay).
void DrainSignalWake();
// How many SIGINTs arrived since the last call; each is one Ctrl-Break.
int TakeInterrupts();
bool InterruptsPending();

}  // namespace mivo
