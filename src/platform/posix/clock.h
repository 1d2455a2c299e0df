// The steady clock of the POSIX platform.
#pragma once

// MakeSteadyClock (platform/host.h): SIGTERM and SIGHUP end its pauses.
#include "platform/host.h"
