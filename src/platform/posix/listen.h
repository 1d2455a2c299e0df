// --listen=[HOST:]PORT and --link=tcp:[HOST:]PORT: the door waits for one TCP
// caller itself, or connects to a BBS's port (AcceptOneCaller and
// ConnectToPort in platform/host.h). SIGTERM and SIGHUP while waiting end the
// program through end.
#pragma once

#include "platform/host.h"
