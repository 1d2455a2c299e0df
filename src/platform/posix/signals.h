// Between the signal handlers and the rest of the POSIX layer: the handlers
// only count and write one byte to a self-pipe, so poll() wakes up.
#pragma once

#include "platform/host.h"

namespace mivo {

class ProgramEnd;

// InstallSignalHandlers (platform/host.h): SIGINT (Ctrl-Break), SIGTERM,
// SIGHUP, SIGPIPE ignored.
// The read end of the self-pipe; -1 before InstallSignalHandlers.
int SignalWakeHandle();
// Empties the self-pipe (the counts stay).
void DrainSignalWake();
// How many SIGINTs arrived since the last call; each is one Ctrl-Break.
int TakeInterrupts();
bool InterruptsPending();
// A SIGTERM or SIGHUP has arrived and not been acted on yet.
bool EndSignalsPending();
// Ends the program through end if SIGTERM or SIGHUP has arrived: the terminal
// is restored, one line goes to the sysop, exit code 1. Nothing while end is
// already ending the program.
void CheckEndSignals(ProgramEnd& end);

}  // namespace mivo
