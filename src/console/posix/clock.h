// The steady clock of the POSIX platform.
#pragma once

// MakeSteadyClock (console/host.h): SIGTERM and SIGHUP end its pauses.
#include "console/host.h"
