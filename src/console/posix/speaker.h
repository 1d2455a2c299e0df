// Speaker backends: "auto", "none", "beep", "alsa", "wav:FILE".
#pragma once

#include <memory>
#include <string>

#include "console/platform.h"
#include "console/program_end.h"

namespace mivo {

// nullptr and *error set when the backend cannot be opened or the option is
// unknown. The speaker is turned off (a WAV file finished) when end ends the
// program.
std::unique_ptr<Speaker> MakeSpeaker(const std::string& option, ProgramEnd& end,
                                     std::string* error);

}  // namespace mivo
