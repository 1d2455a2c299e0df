// Speaker backends: "auto", "none", "beep", "alsa", "wav:FILE".
#pragma once

#include <memory>
#include <string>

#include "console/platform.h"

namespace mivo {

// nullptr and *error set when the backend cannot be opened or the option is
// unknown.
// The speaker is turned off on every way out (AtProgramEnd).
std::unique_ptr<Speaker> MakeSpeaker(const std::string& option, std::string* error);

}  // namespace mivo
