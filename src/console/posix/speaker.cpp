// Choosing the speaker backend from its --speaker= name.
#include "console/posix/speaker.h"

#include "console/posix/speaker_backends.h"

namespace mivo {

std::unique_ptr<Speaker> MakeSpeaker(const std::string& option, ProgramEnd& end,
                                     std::string* error) {
  std::string ignored;
  std::string& message = error ? *error : ignored;
  if (option == "none") return std::make_unique<NoSpeaker>();
  if (option == "beep") return OpenBeepSpeaker(end, &message);
  if (option == "alsa") return OpenAlsaSpeaker(end, &message);
  if (option == "auto") {
    // The first device that opens; silence when none does, never an error.
    std::string why;
    if (auto beep = OpenBeepSpeaker(end, &why)) return beep;
    if (auto alsa = OpenAlsaSpeaker(end, &why)) return alsa;
    return std::make_unique<NoSpeaker>();
  }
  if (option.rfind("wav:", 0) == 0) {
    const std::string path = option.substr(4);
    if (path.empty()) {
      message = "wav: needs a file name (wav:FILE)";
      return nullptr;
    }
    return OpenWavSpeaker(path, end, &message);
  }
  message = "unknown speaker '" + option + "' (use auto, none, beep, alsa or wav:FILE)";
  return nullptr;
}

}  // namespace mivo
