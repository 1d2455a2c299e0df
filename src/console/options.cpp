/*
 * Turns option text into link and speaker settings by case-sensitive matching: whole words first,
 * then prefixes whose remainder is kept as a device, number or path. Both parsers start from a
 * default-constructed result and change only the fields the matched form needs.
 */
#include "console/options.h"

#include <utility>

namespace mivo {
namespace {

// substr stops at the end of s, so an s shorter than prefix compares unequal instead of throwing.
bool StartsWith(std::string_view s, std::string_view prefix) {
  return s.substr(0, prefix.size()) == prefix;
}

}  // namespace

std::optional<LinkOption> ParseLinkOption(std::string_view value) {
  LinkOption link;
  if (value == "serial") return link;
  if (value == "stdio") {
    link.kind = LinkOption::Kind::kStdio;
    return link;
  }
  if (StartsWith(value, "serial:") && value.size() > 7) {
    link.kind = LinkOption::Kind::kSerialDevice;
    link.device = std::string(value.substr(7));
    return link;
  }
  if (StartsWith(value, "fd:")) {
    const std::string_view digits = value.substr(3);
    // A number too large for a descriptor is as malformed as no number.
    if (digits.empty() || digits.size() > 9) return std::nullopt;
    int fd = 0;
    for (char c : digits) {
      if (c < '0' || c > '9') return std::nullopt;
      // At most nine digits get here, so the largest value, 999999999, fits a 32-bit int; "fd:12"
      // goes 1, then 12.
      fd = fd * 10 + (c - '0');
    }
    link.kind = LinkOption::Kind::kDescriptor;
    link.fd = fd;
    return link;
  }
  return std::nullopt;
}

std::optional<SpeakerOption> ParseSpeakerOption(std::string_view value) {
  using Kind = SpeakerOption::Kind;
  SpeakerOption speaker;
  if (value == "auto") return speaker;
  // Both sound card names are accepted on every platform.
  for (const auto& [name, kind] : {std::pair{"none", Kind::kNone}, std::pair{"beep", Kind::kBeep},
                                   std::pair{"alsa", Kind::kAlsa},
                                   std::pair{"wave", Kind::kWave}}) {
    if (value == name) {
      speaker.kind = kind;
      return speaker;
    }
  }
  // A bare "wav:" is refused; "wav:a.wav" gives the path "a.wav".
  if (StartsWith(value, "wav:") && value.size() > 4) {
    speaker.kind = Kind::kWav;
    speaker.path = std::string(value.substr(4));
    return speaker;
  }
  return std::nullopt;
}

}  // namespace mivo
