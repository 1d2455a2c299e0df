// The POSIX speaker devices behind OpenSpeakerDevice (sound/speakers.h).
// Each returns nullptr and sets *error when its device cannot be opened, and
// is silenced when end ends the program.
#pragma once

#include <memory>
#include <string>

#include "base/program_end.h"
#include "console/services.h"

namespace mivo {

std::unique_ptr<Speaker> OpenBeepSpeaker(ProgramEnd& end, std::string* error);
// device: an ALSA PCM name; the program always uses "default".
std::unique_ptr<Speaker> OpenAlsaSpeaker(ProgramEnd& end, std::string* error,
                                         const char* device = "default");

}  // namespace mivo
