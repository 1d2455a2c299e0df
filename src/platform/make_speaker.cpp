// MakeSpeaker (platform/host.h) for both platforms.
#include "sound/speakers.h"

#include "platform/host.h"

namespace mivo {

std::unique_ptr<Speaker> MakeSpeaker(const SpeakerOption& option, ProgramEnd& end,
                                     std::string* error) {
  std::string ignored;
  std::string& message = error ? *error : ignored;
  if (option.kind == SpeakerOption::Kind::kNone) return std::make_unique<NoSpeaker>();
  if (option.kind == SpeakerOption::Kind::kWav) return OpenWavSpeaker(option.path, end, &message);
  std::unique_ptr<Speaker> device = OpenSpeakerDevice(option.kind, end, &message);
  // auto: silence when no device opens, never an error.
  if (!device && option.kind == SpeakerOption::Kind::kAuto) {
    message.clear();
    return std::make_unique<NoSpeaker>();
  }
  return device;
}

}  // namespace mivo
