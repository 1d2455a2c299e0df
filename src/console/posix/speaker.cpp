// Choosing the speaker backend from its --speaker= name.
#include "console/posix/speaker.h"

#include "console/posix/speaker_backends.h"

namespace mivo {

std::unique_ptr<Speaker> MakeSpeaker(const SpeakerOption& option, ProgramEnd& end,
                                     std::string* error) {
  std::string ignored;
  std::string& message = error ? *error : ignored;
  switch (option.kind) {
    case SpeakerOption::Kind::kNone: return std::make_unique<NoSpeaker>();
    case SpeakerOption::Kind::kBeep: return OpenBeepSpeaker(end, &message);
    case SpeakerOption::Kind::kAlsa: return OpenAlsaSpeaker(end, &message);
    case SpeakerOption::Kind::kWav: return OpenWavSpeaker(option.path, end, &message);
    case SpeakerOption::Kind::kAuto: break;
  }
  // The first device that opens; silence when none does, never an error.
  std::string why;
  if (auto beep = OpenBeepSpeaker(end, &why)) return beep;
  if (auto alsa = OpenAlsaSpeaker(end, &why)) return alsa;
  return std::make_unique<NoSpeaker>();
}

}  // namespace mivo
