// The value of --link=, read once: the command line checks it with this and
// the platform opens what it names. Only the form: whether the link opens is
// told when it is opened.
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

}  // namespace mivo
