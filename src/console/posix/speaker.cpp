// Choosing the speaker backend from its --speaker= name.
#include "console/posix/speaker.h"

#include "console/posix/speaker_backends.h"

namespace mivo {

std::unique_ptr<Speaker> MakeSpeaker(const std::string& spec, std::string* error) {
  std::string ignored;
  std::string& message = error ? *error : ignored;
  if (spec == "none") return std::make_unique<NoSpeaker>();
  if (spec == "beep") return OpenBeepSpeaker(&message);
  if (spec == "alsa") return OpenAlsaSpeaker(&message);
  if (spec == "auto") {
    // The first device that opens; silence when none does, never an error.
    std::string why;
    if (auto beep = OpenBeepSpeaker(&why)) return beep;
    if (auto alsa = OpenAlsaSpeaker(&why)) return alsa;
    return std::make_unique<NoSpeaker>();
  }
  if (spec.rfind("wav:", 0) == 0) {
    const std::string path = spec.substr(4);
    if (path.empty()) {
      message = "wav: needs a file name (wav:FILE)";
      return nullptr;
    }
    return OpenWavSpeaker(path, &message);
  }
  message = "unknown speaker '" + spec + "' (use auto, none, beep, alsa or wav:FILE)";
  return nullptr;
}

}  // namespace mivo
