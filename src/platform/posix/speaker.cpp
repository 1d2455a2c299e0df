// The POSIX speaker devices by their --speaker= word.
#include "platform/posix/speaker_backends.h"
#include "sound/speakers.h"

namespace mivo {

std::unique_ptr<Speaker> OpenSpeakerDevice(SpeakerOption::Kind kind, ProgramEnd& end,
                                           std::string* error) {
  switch (kind) {
    case SpeakerOption::Kind::kBeep: return OpenBeepSpeaker(end, error);
    case SpeakerOption::Kind::kAlsa: return OpenAlsaSpeaker(end, error);
    case SpeakerOption::Kind::kWave:
      *error = "wave-out is the sound card on Windows; here it is --speaker=alsa";
      return nullptr;
    default: break;
  }
  // The PC speaker, else the sound card.
  std::string why;
  if (auto beep = OpenBeepSpeaker(end, &why)) return beep;
  return OpenAlsaSpeaker(end, error);
}

}  // namespace mivo
