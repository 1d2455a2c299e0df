/*
 * Turns option text into small structs by matching fixed words first and prefixes such as "fd:"
 * after them; text that fits no form gives nullopt. ParseLinkOption hands what follows "tcp:" to
 * ParseTcpAddress, so a link and a bare address obey the same rules. Nothing is opened here;
 * AnnounceListening only prints an address parsed earlier.
 */
#include "cli/device_options.h"

#include <cstdio>
#include <utility>

#include "cli/option_table.h"

namespace mivo {

std::optional<LinkOption> ParseLinkOption(std::string_view value) {
  LinkOption link;
  if (value == "serial") return link;
  if (value == "stdio") {
    link.kind = LinkOption::Kind::kStdio;
    return link;
  }
  // The size test refuses "serial:" with no device after the 7-character prefix.
  if (value.starts_with("serial:") && value.size() > 7) {
    link.kind = LinkOption::Kind::kSerialDevice;
    link.device = std::string(value.substr(7));
    return link;
  }
  if (value.starts_with("fd:")) {
    // A number too large for a descriptor is as malformed as no number.
    const std::optional<std::uint32_t> fd = DecimalValue(value.substr(3), 999999999);
    if (!fd) return std::nullopt;
    link.kind = LinkOption::Kind::kDescriptor;
    // The cap of 999999999 fits a 32-bit int, so this cast cannot turn the number negative.
    link.fd = static_cast<int>(*fd);
    return link;
  }
  if (value.starts_with("tcp:")) {
    std::optional<TcpAddress> address = ParseTcpAddress(value.substr(4));
    if (!address) return std::nullopt;
    link.kind = LinkOption::Kind::kTcp;
    link.address = std::move(*address);
    return link;
  }
  return std::nullopt;
}

std::optional<SpeakerOption> ParseSpeakerOption(std::string_view value) {
  using Kind = SpeakerOption::Kind;
  SpeakerOption speaker;
  if (value == "auto") return speaker;
  for (const auto& [name, kind] : {std::pair{"none", Kind::kNone}, std::pair{"beep", Kind::kBeep},
                                   std::pair{"alsa", Kind::kAlsa},
                                   std::pair{"wave", Kind::kWave}}) {
    if (value == name) {
      speaker.kind = kind;
      return speaker;
    }
  }
  if (value.starts_with("wav:") && value.size() > 4) {
    speaker.kind = Kind::kWav;
    speaker.path = std::string(value.substr(4));
    return speaker;
  }
  return std::nullopt;
}

void AnnounceListening(const TcpAddress& a, const std::string& bound_port) {
  const std::string line = "listening on " + a.shown + ":" + bound_port + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

std::optional<TcpAddress> ParseTcpAddress(std::string_view address) {
  TcpAddress a;
  std::string_view port;
  if (address.starts_with('[')) {
    // For "[::1]:23", close is 4: the host is the 3 characters from 1 and the port starts at 6.
    // "[::1]" alone is refused, as a port must follow.
    const std::size_t close = address.find(']');
    if (close == std::string_view::npos || close + 1 >= address.size() ||
        address[close + 1] != ':')
      return std::nullopt;
    a.host = std::string(address.substr(1, close - 1));
    a.shown = "[" + a.host + "]";
    port = address.substr(close + 2);
  } else if (const std::size_t colon = address.rfind(':'); colon != std::string_view::npos) {
    a.host = a.shown = std::string(address.substr(0, colon));
    port = address.substr(colon + 1);
  } else {
    a.host = a.shown = "127.0.0.1";
    port = address;
  }
  // DecimalValue refuses an empty or non-digit port. It judges by value and lets leading zeros
  // through, so the length test is what stops "000080"; "00080" passes and is kept as written.
  if (a.host.empty() || port.size() > 5 || !DecimalValue(port, 65535)) return std::nullopt;
  a.port = std::string(port);
  return a;
}

}  // namespace mivo
