#include "doorlink/door_info.h"

namespace mivo {
namespace {

constexpr char kEndOfText = '\x1A';

}  // namespace

CountedString DropFileLines::Next() {
  CountedString line;
  while (pos_ < bytes_.size()) {
    const char c = bytes_[pos_];
    if (c == kEndOfText) return line;  // stays unread: the text ends here
    ++pos_;
    if (c == '\r') {
      if (pos_ < bytes_.size() && bytes_[pos_] == '\n') ++pos_;
      return line;
    }
    line.push_back(static_cast<std::uint8_t>(c));  // beyond 255 bytes the rest is dropped
  }
  return line;
}

DoorInfo ParseDoorInfo(std::string_view bytes) {
  DropFileLines text(bytes);
  CountedString lines[kDorinfoLines];
  for (CountedString& line : lines) line = text.Next();

  const CountedString& port_line = lines[3];
  const CountedString& speed_line = lines[4];
  DoorInfo info;
  if (port_line.size() >= 4) info.PortText.push_back(port_line[3]);
  for (std::size_t i = 0; i < speed_line.size() && i < 5 && speed_line[i] != ' '; ++i)
    info.BaudText.push_back(speed_line[i]);
  info.UserFirstName = lines[6];
  info.UserLastName = lines[7];

  info.LocalPort = info.PortText == "0";
  const std::uint8_t digit = info.PortText.empty() ? 0 : info.PortText[0];
  info.PortNumber = static_cast<std::int16_t>(digit >= '0' && digit <= '9' ? digit - '0' : 0);
  return info;
}

}  // namespace mivo
