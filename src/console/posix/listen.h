// --listen=[HOST:]PORT: the door waits for one TCP caller itself
// (AcceptOneCaller in console/host.h). SIGTERM and
// SIGHUP while waiting end the program through end.
#pragma once

#include "console/host.h"
