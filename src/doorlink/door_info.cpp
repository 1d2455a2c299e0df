#include "doorlink/door_info.h"

#include <string>
#include <vector>

namespace mivo {
namespace {

constexpr char kEndOfText = '\x1A';
constexpr int kDoorSysLines = 36;
constexpr int kDoor32Lines = 11;

// The result has exactly count entries, empty ones past the end of the text, so the parsers may
// index any line below count even for a short file.
std::vector<CountedString> ReadLines(std::string_view bytes, int count) {
  DropFileLines text(bytes);
  std::vector<CountedString> lines(static_cast<std::size_t>(count));
  for (CountedString& line : lines) line = text.Next();
  return lines;
}

// The port of a COMn line: its fourth byte; a digit there names the port.
void TakePort(const CountedString& port_line, DoorInfo& info) {
  // A line of just "COM" leaves PortText empty, which gives port 0 but not a local session; only
  // the byte '0' makes it local.
  if (port_line.size() >= 4) info.PortText.push_back(port_line[3]);
  info.LocalPort = info.PortText == "0";
  const std::uint8_t digit = info.PortText.empty() ? 0 : info.PortText[0];
  info.PortNumber = static_cast<std::int16_t>(digit >= '0' && digit <= '9' ? digit - '0' : 0);
}

// The speed: up to the first blank, at most five bytes.
CountedString SpeedText(const CountedString& line) {
  CountedString speed;
  for (std::size_t i = 0; i < line.size() && i < 5 && line[i] != ' '; ++i) speed.push_back(line[i]);
  return speed;
}

// A whole line of decimal digits (blanks around it allowed), or -1.
int DecimalField(const CountedString& line) {
  std::string_view s = line.view();
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  // At most nine digits keep value at or below 999999999, so it cannot overflow an int; a sign is
  // no digit, so "-5" gives -1 just as text does.
  if (s.empty() || s.size() > 9) return -1;
  int value = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return -1;
    value = value * 10 + (c - '0');
  }
  return value;
}

CountedString NodeNumber(const CountedString& line) {
  const int node = DecimalField(line);
  // Going through the number drops blanks and leading zeros: " 007" gives "7".
  return node >= 0 ? CountedString(std::to_string(node)) : CountedString();
}

// First and last name split at the first blank; the alias stands in for an
// empty real name.
void TakeName(const CountedString& real_name, const CountedString& alias, DoorInfo& info) {
  const std::string_view name = real_name.empty() ? alias.view() : real_name.view();
  const std::size_t blank = name.find(' ');
  // Without a blank, find gives npos and substr takes the whole name; "Ann van Dam" gives "Ann"
  // and "van Dam".
  info.UserFirstName = CountedString(name.substr(0, blank));
  if (blank != std::string_view::npos) info.UserLastName = CountedString(name.substr(blank + 1));
}

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameNameAnyCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  return true;
}

DoorInfo ParseDoorSys(std::string_view bytes) {
  const std::vector<CountedString> lines = ReadLines(bytes, kDoorSysLines);
  DoorInfo info;
  info.Layout = DropLayout::kDoorSys;
  TakePort(lines[0], info);
  info.BaudText = SpeedText(lines[1]);
  info.NodeText = NodeNumber(lines[3]);
  TakeName(lines[9], lines[35], info);
  info.MinutesLeft = DecimalField(lines[18]);
  return info;
}

DoorInfo ParseDoor32(std::string_view bytes) {
  const std::vector<CountedString> lines = ReadLines(bytes, kDoor32Lines);
  DoorInfo info;
  info.Layout = DropLayout::kDoor32;
  info.BaudText = SpeedText(lines[2]);
  TakeName(lines[5], lines[6], info);
  info.MinutesLeft = DecimalField(lines[8]);
  info.NodeText = NodeNumber(lines[10]);
  const int comm_type = DecimalField(lines[0]);
  const int handle = DecimalField(lines[1]);
  // Any other type, or type 1 or 2 without a numeric handle, matches neither branch: CommType and
  // Handle stay -1, PortNumber 0 and LocalPort false.
  if (comm_type == 0) {
    info.CommType = 0;
    info.PortText = "0";
    info.LocalPort = true;
  } else if ((comm_type == 1 || comm_type == 2) && handle >= 0) {
    // The caller is on the inherited handle; the port number only says that
    // there is a link.
    info.CommType = comm_type;
    info.Handle = handle;
    info.PortNumber = 1;
    info.Field = PortField::kNode;
  }
  return info;
}

}  // namespace

CountedString DropFileLines::Next() {
  CountedString line;
  while (pos_ < bytes_.size()) {
    const char c = bytes_[pos_];
    if (c == kEndOfText) return line;  // stays unread: the text ends here
    ++pos_;
    if (c == '\r') {
      // "A\r\nB" gives "A" and "B"; an LF without a CR before it stays in its line as a character.
      if (pos_ < bytes_.size() && bytes_[pos_] == '\n') ++pos_;
      return line;
    }
    line.push_back(static_cast<std::uint8_t>(c));  // beyond 255 bytes the rest is dropped
  }
  return line;
}

DropLayout DropLayoutForName(std::string_view name) {
  // Either separator counts, whichever comes last; a path that ends in one leaves an empty name,
  // which falls to kDorinfo.
  const std::size_t slash = name.find_last_of("/\\");
  if (slash != std::string_view::npos) name.remove_prefix(slash + 1);
  if (SameNameAnyCase(name, "door32.sys")) return DropLayout::kDoor32;
  if (SameNameAnyCase(name, "door.sys")) return DropLayout::kDoorSys;
  return DropLayout::kDorinfo;
}

int DropLayoutLines(DropLayout layout) {
  switch (layout) {
    case DropLayout::kDoorSys:
      return kDoorSysLines;
    case DropLayout::kDoor32:
      return kDoor32Lines;
    case DropLayout::kDorinfo:
      break;
  }
  return kDorinfoLines;
}

DoorInfo ParseDoorInfo(std::string_view bytes) {
  const std::vector<CountedString> lines = ReadLines(bytes, kDorinfoLines);
  DoorInfo info;
  // Layout and MinutesLeft keep their defaults, kDorinfo and -1, so this layout sets no time
  // limit.
  TakePort(lines[3], info);
  info.BaudText = SpeedText(lines[4]);
  info.UserFirstName = lines[6];
  info.UserLastName = lines[7];
  return info;
}

DoorInfo ParseDropFile(DropLayout layout, std::string_view bytes) {
  switch (layout) {
    case DropLayout::kDoorSys:
      return ParseDoorSys(bytes);
    case DropLayout::kDoor32:
      return ParseDoor32(bytes);
    case DropLayout::kDorinfo:
      break;
  }
  return ParseDoorInfo(bytes);
}

}  // namespace mivo
