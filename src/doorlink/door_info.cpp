#include "doorlink/door_info.h"

#include <string>
#include <vector>

#include "base/ascii.h"
#include "dos/text_lines.h"

namespace mivo {
namespace {

constexpr int kDoorSysLines = 36;
constexpr int kDoor32Lines = 11;
constexpr int kChainLines = 32;
// DORINFO1.DEF's speed field is five bytes; the others fill the status
// line's six columns.
constexpr std::size_t kDorinfoSpeedBytes = 5;
constexpr std::size_t kSpeedColumns = 6;

// The result has exactly count entries, empty ones past the end of the text, so the parsers may
// index any line below count even for a short file.
std::vector<CountedString> ReadLines(std::string_view bytes, int count) {
  DropFileLines text(bytes);
  std::vector<CountedString> lines(static_cast<std::size_t>(count));
  for (CountedString& line : lines) line = text.Next();
  return lines;
}

// Line i of lines (from 0), empty past their end.
CountedString LineAt(const std::vector<CountedString>& lines, std::size_t i) {
  return i < lines.size() ? lines[i] : CountedString();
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

// The speed: up to the first blank, at most max bytes.
CountedString SpeedText(const CountedString& line, std::size_t max) {
  CountedString speed;
  for (std::size_t i = 0; i < line.size() && i < max && line[i] != ' '; ++i)
    speed.push_back(line[i]);
  return speed;
}

std::string_view Trimmed(const CountedString& line) {
  std::string_view s = line.view();
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

// Decimal digits, at most nine, or -1.
int DecimalDigits(std::string_view s) {
  if (s.empty() || s.size() > 9) return -1;
  int value = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return -1;
    value = value * 10 + (c - '0');
  }
  return value;
}

// A whole line of decimal digits (blanks around it allowed), or -1.
int DecimalField(const CountedString& line) { return DecimalDigits(Trimmed(line)); }

// Seconds as WWIV writes them ("3600" or "    3600.00") as whole minutes,
// or -1.
int MinutesFromSeconds(const CountedString& line) {
  std::string_view s = Trimmed(line);
  const std::size_t point = s.find('.');
  if (point != std::string_view::npos) {
    const std::string_view fraction = s.substr(point + 1);
    if (!fraction.empty() && DecimalDigits(fraction.substr(0, 9)) < 0) return -1;
    s = s.substr(0, point);
  }
  const int seconds = DecimalDigits(s);
  return seconds < 0 ? -1 : seconds / 60;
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

std::string_view BaseName(std::string_view name) {
  const std::size_t slash = name.find_last_of("/\\");
  if (slash != std::string_view::npos) name.remove_prefix(slash + 1);
  return name;
}

using Lines = std::vector<CountedString>;

DoorInfo ParseDorinfo(const Lines& l) {
  DoorInfo info;
  TakePort(LineAt(l, 3), info);
  info.BaudText = SpeedText(LineAt(l, 4), kDorinfoSpeedBytes);
  info.UserFirstName = LineAt(l, 6);
  info.UserLastName = LineAt(l, 7);
  info.MinutesLeft = DecimalField(LineAt(l, 11));
  return info;
}

DoorInfo ParseDoorSys(const Lines& l) {
  DoorInfo info;
  info.Layout = DropLayout::kDoorSys;
  TakePort(LineAt(l, 0), info);
  info.BaudText = SpeedText(LineAt(l, 1), kSpeedColumns);
  info.NodeText = NodeNumber(LineAt(l, 3));
  TakeName(LineAt(l, 9), LineAt(l, 35), info);
  info.MinutesLeft = DecimalField(LineAt(l, 18));
  return info;
}

DoorInfo ParseDoor32(const Lines& l) {
  DoorInfo info;
  info.Layout = DropLayout::kDoor32;
  info.BaudText = SpeedText(LineAt(l, 2), kSpeedColumns);
  info.BbsId = LineAt(l, 3);
  // WWIV writes the time left in seconds, and comm type 0 off Windows even
  // for a remote caller, whose socket is then on line 2.
  const bool wwiv = info.BbsId.view().starts_with("WWIV ");
  TakeName(LineAt(l, 5), LineAt(l, 6), info);
  info.MinutesLeft = wwiv ? MinutesFromSeconds(LineAt(l, 8)) : DecimalField(LineAt(l, 8));
  info.NodeText = NodeNumber(LineAt(l, 10));
  const int comm_type = DecimalField(LineAt(l, 0));
  const int handle = DecimalField(LineAt(l, 1));
  if (comm_type == 0) {
    info.CommType = 0;
    info.PortText = "0";
    info.LocalPort = true;
    if (wwiv && handle >= 0) {
      info.Handle = handle;
      info.HandleMayBeSocket = true;
    }
  } else if (comm_type == 1 || comm_type == 2) {
    // Kept without a handle too: the door then needs an explicit link.
    info.CommType = comm_type;
    if (handle >= 0) {
      // The caller is on the inherited handle; the port number only says
      // that there is a link.
      info.Handle = handle;
      info.PortNumber = 1;
      info.Field = PortField::kNode;
    }
  }
  return info;
}

// WWIV's CHAIN.TXT: 2 the alias, 3 the real name, 15 remote (1) or local
// (0), 16 seconds left, 20 the speed ("KB" when local), 21 the COM port;
// the rest is not used. Line 32 is WWIV's network node number, not the
// instance, so the file names no node.
DoorInfo ParseChain(const Lines& l) {
  DoorInfo info;
  info.Layout = DropLayout::kChain;
  TakeName(LineAt(l, 2), LineAt(l, 1), info);
  const int remote = DecimalField(LineAt(l, 14));
  const int port = DecimalField(LineAt(l, 20));
  // Read as DORINFO1.DEF's COMn line: a local session is COM0.
  if (remote == 0)
    TakePort("COM0", info);
  else if (port >= 0)
    TakePort("COM" + CountedString(std::to_string(port)), info);
  info.BaudText = SpeedText(LineAt(l, 19), kSpeedColumns);
  info.MinutesLeft = MinutesFromSeconds(LineAt(l, 15));
  return info;
}

}  // namespace

DropFileLines::DropFileLines(std::string_view bytes)
    : bytes_(bytes), pos_(ByteOrderMarkLength(bytes)) {}

CountedString DropFileLines::Next() {
  struct Bytes {
    std::string_view bytes;
    std::size_t& pos;
    bool More() const { return pos < bytes.size(); }
    std::uint8_t Peek() const { return static_cast<std::uint8_t>(bytes[pos]); }
    void Skip() { ++pos; }
  } in{bytes_, pos_};
  return ReadTextLine(in);
}

DropLayout DropLayoutForName(std::string_view name) {
  name = BaseName(name);
  if (SameIgnoringCase(name, "door32.sys")) return DropLayout::kDoor32;
  if (SameIgnoringCase(name, "door.sys")) return DropLayout::kDoorSys;
  if (SameIgnoringCase(name, "chain.txt")) return DropLayout::kChain;
  return DropLayout::kDorinfo;
}

int DorinfoNodeForName(std::string_view name) {
  name = BaseName(name);
  if (name.size() != 12 || !SameIgnoringCase(name.substr(0, 7), "dorinfo") ||
      !SameIgnoringCase(name.substr(8), ".def"))
    return 0;
  // DORINFO1.DEF is the layout's own name: WWIV and Magicka write it on
  // every node.
  const char n = AsciiUpper(name[7]);
  if (n == '0') return 10;
  if (n >= '2' && n <= '9') return n - '0';
  if (n >= 'A' && n <= 'F') return n - 'A' + 10;
  return 0;
}

void TakeHandleAsSocket(DoorInfo& info) {
  info.CommType = 2;
  info.HandleMayBeSocket = false;
  info.PortText = CountedString();
  info.LocalPort = false;
  info.PortNumber = 1;
  info.Field = PortField::kNode;
}

int DropLayoutLines(DropLayout layout) {
  switch (layout) {
    case DropLayout::kDoorSys:
      return kDoorSysLines;
    case DropLayout::kDoor32:
      return kDoor32Lines;
    case DropLayout::kChain:
      return kChainLines;
    case DropLayout::kDorinfo:
      break;
  }
  return kDorinfoLines;
}

DoorInfo ParseDoorInfo(std::string_view bytes) {
  return ParseDropFile(DropLayout::kDorinfo, bytes);
}

DoorInfo ParseDropFile(DropLayout layout, std::string_view bytes) {
  return ParseDropLines(layout, ReadLines(bytes, DropLayoutLines(layout)));
}

DoorInfo ParseDropLines(DropLayout layout, const std::vector<CountedString>& lines) {
  switch (layout) {
    case DropLayout::kDoorSys:
      return ParseDoorSys(lines);
    case DropLayout::kDoor32:
      return ParseDoor32(lines);
    case DropLayout::kChain:
      return ParseChain(lines);
    case DropLayout::kDorinfo:
      break;
  }
  return ParseDorinfo(lines);
}

}  // namespace mivo
