// The speaker backend that --speaker= names.
#pragma once

#include <memory>
#include <string>

#include "console/options.h"
#include "console/platform.h"
#include "console/program_end.h"

namespace mivo {

// nullptr and *error set when the backend cannot be opened. The speaker is
// turned off (a WAV file finished) when end ends the program.
std::unique_ptr<Speaker> MakeSpeaker(const SpeakerOption& option, ProgramEnd& end,
                                     std::string* error);

}  // namespace mivo
