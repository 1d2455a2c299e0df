// The speakers every platform has, and the choice of a speaker by its
// --speaker= word (MakeSpeaker in console/host.h, written once): silence and
// the WAV file here, the devices (the PC speaker, the sound card) from the
// platform's OpenSpeakerDevice.
#pragma once

#include <memory>
#include <string>

#include "console/options.h"
#include "console/platform.h"
#include "console/program_end.h"

namespace mivo {

// Silent; the console still waits every duration on its clock.
class NoSpeaker : public Speaker {
 public:
  void ToneOn(unsigned) override {}
  void ToneOff() override {}
};

// The music's exact timeline as a 16-bit mono WAV file (C library only),
// finished when end ends the program. nullptr and *error when the file
// cannot be made.
std::unique_ptr<Speaker> OpenWavSpeaker(const std::string& path, ProgramEnd& end,
                                        std::string* error);

// Each platform's devices for kBeep, kAlsa, kWave and kAuto: nullptr and
// *error when the device cannot be opened, or is not on this platform (the
// other platform's sound card: the line names this one's). For kAuto the
// first device that opens, or nullptr.
std::unique_ptr<Speaker> OpenSpeakerDevice(SpeakerOption::Kind kind, ProgramEnd& end,
                                           std::string* error);

}  // namespace mivo
