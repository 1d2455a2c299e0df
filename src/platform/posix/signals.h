// Between the signal handlers and the rest of the POSIX layer: the handlers
// only count and write one byte to a self-pipe, so poll() wakes up.
#pragma once

#include "platform/host.h"
#include "platform/signals.h"

namespace mivo {

class ProgramEnd;

// InstallSignalHandlers (platform/host.h): SIGINT (Ctrl-Break), SIGTERM,
// SIGHUP, SIGPIPE ignored.
// The read end of the self-pipe; -1 before InstallSignalHandlers.
int SignalWakeHandle();
// Empties the self-pipe (the counts stay).
void DrainSignalWake();
// A SIGTERM or SIGHUP has arrived and not been acted on yet.
bool EndSignalsPending();
// TakeInterrupts, InterruptsPending and CheckEndRequest: platform/signals.h.

}  // namespace mivo
