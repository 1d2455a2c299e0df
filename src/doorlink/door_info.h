// The door information file (the DORINFO1.DEF layout), read from its bytes
// alone: no console, no files. The door, the tests and the fuzz target share
// this reader; reading the file itself is door_info_file.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "console/counted_string.h"

namespace mivo {

struct DoorInfo {
  CountedString UserFirstName;  // line 7, whole
  CountedString UserLastName;   // line 8, whole
  CountedString PortText;       // the fourth byte of line 4 (COM2 gives "2"), or empty
  CountedString BaudText;       // line 5 up to its first blank, at most five bytes
  // PortText's digit; 0 when it is empty or not a digit, so COM10 gives 1.
  std::int16_t PortNumber = 0;
  // PortText is "0" (COM0): a local session.
  bool LocalPort = false;
};

// The lines of a drop file, read as text files are: a line ends at CR (one LF
// right after it belongs to it), a longer line is cut at 255 bytes, and the
// text ends at the first 1Ah; lines past the end read as empty.
class DropFileLines {
 public:
  explicit DropFileLines(std::string_view bytes) : bytes_(bytes) {}
  CountedString Next();

 private:
  std::string_view bytes_;
  std::size_t pos_ = 0;
};

// The lines of the DORINFO1.DEF layout that are read; the rest are not.
constexpr int kDorinfoLines = 12;

// Any bytes give door information: missing lines read as empty.
DoorInfo ParseDoorInfo(std::string_view bytes);

}  // namespace mivo
