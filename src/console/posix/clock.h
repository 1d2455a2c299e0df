// The steady clock of the POSIX platform.
#pragma once

#include <memory>

#include "console/platform.h"

namespace mivo {

// Pauses on the steady clock; SIGTERM and SIGHUP end them through end.
std::unique_ptr<Clock> MakeSteadyClock(ProgramEnd& end);

}  // namespace mivo
