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

// The option as its lines name it: "--listen=HOST:PORT", "--link=tcp:HOST:PORT".
inline std::string ListenOptionText(const TcpAddress& a) { return "--listen=" + a.Text(); }
inline std::string TcpLinkOptionText(const TcpAddress& a) { return "--link=tcp:" + a.Text(); }

// "listening on HOST:PORT" on standard error, with the port bound (0 asks
// the system for one), once a --listen= socket listens.
void AnnounceListening(const TcpAddress& a, const std::string& bound_port);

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
