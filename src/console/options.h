// The values of the door's --link=, --speaker= and --listen= options, each
// read here once: the option table checks them with these and the platform
// opens what they name. Only the form: whether a link or device opens is told
// when it is opened.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace mivo {

// --listen= and --link=tcp:: HOST:PORT, [V6ADDR]:PORT or PORT (loopback),
// PORT 0..65535.
struct TcpAddress {
  std::string host;   // as written, without brackets
  std::string shown;  // as printed: brackets around an IPv6 address
  std::string port;   // decimal, 0..65535

  std::string Text() const { return shown + ":" + port; }
};

std::optional<TcpAddress> ParseTcpAddress(std::string_view address);

struct LinkOption {
  enum class Kind {
    kSerialForPort,  // "serial": COM n of the door information file
    kSerialDevice,   // "serial:DEVICE"
    kStdio,          // "stdio"
    kDescriptor,     // "fd:N"
    kTcp,            // "tcp:[HOST:]PORT": the door connects to a BBS's port
  };
  Kind kind = Kind::kSerialForPort;
  std::string device;  // kSerialDevice
  int fd = -1;         // kDescriptor
  TcpAddress address;  // kTcp
};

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

std::optional<SpeakerOption> ParseSpeakerOption(std::string_view value);

}  // namespace mivo
