// The speaker backends behind MakeSpeaker. Each returns nullptr and sets
// *error when its device cannot be opened.
#pragma once

#include <memory>
#include <string>

#include "console/services.h"
#include "console/program_end.h"

namespace mivo {

// Each is silenced (the WAV file finished) when end ends the program.
std::unique_ptr<Speaker> OpenWavSpeaker(const std::string& path, ProgramEnd& end,
                                        std::string* error);
std::unique_ptr<Speaker> OpenBeepSpeaker(ProgramEnd& end, std::string* error);
// device: an ALSA PCM name; the program always uses "default".
std::unique_ptr<Speaker> OpenAlsaSpeaker(ProgramEnd& end, std::string* error,
                                         const char* device = "default");

// Silent; the console still waits every duration on its clock.
class NoSpeaker : public Speaker {
 public:
  void ToneOn(unsigned) override {}
  void ToneOff() override {}
};

}  // namespace mivo
