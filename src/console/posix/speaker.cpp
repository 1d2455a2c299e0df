// Choosing the speaker backend from its --speaker= name.
#include "console/posix/speaker.h"

#include "console/posix/speaker_backends.h"

namespace mivo {

std::unique_ptr<Speaker> MakeSpeaker(const std::string& option, std::string* error) {
  std::string ignored;
  std::string& message = error ? *error : ignored;
  if (option == "none") return std::make_unique<NoSpeaker>();
  if (option == "beep") return OpenBeepSpeaker(&message);
  if (option == "alsa") return OpenAlsaSpeaker(&message);
  if (option == "auto") {
    // The first device that opens; silence when none does, never an error.
    std::string why;
    if (auto beep = OpenBeepSpeaker(&why)) return beep;
    if (auto alsa = OpenAlsaSpeaker(&why)) return alsa;
    return std::make_unique<NoSpeaker>();
  }
  if (option.rfind("wav:", 0) == 0) {
    const std::string path = option.substr(4);
    if (path.empty()) {
      message = "wav: needs a file name (wav:FILE)";
      return nullptr;
    }
    return OpenWavSpeaker(path, &message);
  }
  message = "unknown speaker '" + option + "' (use auto, none, beep, alsa or wav:FILE)";
  return nullptr;
}

}  // namespace mivo
