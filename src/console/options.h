// The values of the door's --name= options, each read here once: the command
// line checks them with these and the platform opens what they name. Only the
// form: whether a link or device opens is told when it is opened.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace mivo {

struct LinkOption {
  enum class Kind {
    kSerialForPort,  // "serial": COM n of the door information file
    kSerialDevice,   // "serial:DEVICE"
    kStdio,          // "stdio"
    kDescriptor,     // "fd:N"
  };
  Kind kind = Kind::kSerialForPort;
  std::string device;  // kSerialDevice
  int fd = -1;         // kDescriptor
};

// The forms, for the line that refuses another.
inline constexpr const char* kLinkOptionForms = "serial, serial:DEVICE, stdio or fd:N";

// nullopt when value is none of the forms.
std::optional<LinkOption> ParseLinkOption(std::string_view value);

struct SpeakerOption {
  enum class Kind {
    kAuto,  // "auto": the PC speaker, else the sound card, else silence
    kNone,  // "none"
    kBeep,  // "beep"
    kAlsa,  // "alsa": the sound card on POSIX
    kWave,  // "wave": the sound card on Windows (wave-out)
    kWav,   // "wav:FILE"
  };
  Kind kind = Kind::kAuto;
  std::string path;  // kWav
};

inline constexpr const char* kSpeakerOptionForms = "auto, none, beep, alsa or wav:FILE";

std::optional<SpeakerOption> ParseSpeakerOption(std::string_view value);

}  // namespace mivo
