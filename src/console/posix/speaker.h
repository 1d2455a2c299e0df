// The speaker backend that --speaker= names: MakeSpeaker in console/host.h.
#pragma once

#include "console/host.h"
