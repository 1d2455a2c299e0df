// --log=PATH: one line for each session, since BBSes often throw the door's
// standard error away: when it ended, on which node, who called, how it
// ended and the exit code.
#pragma once

#include <ctime>
#include <string>

#include "base/counted_string.h"

namespace mivo {

struct DoorInfo;

struct SessionRecord {
  std::string when;         // IsoLocalTime
  CountedString node;       // empty when the door information names none
  CountedString caller;     // the caller's name, CP437
  std::string how;          // "end of pages", "hang-up", "error: ..."
  int exit_code = 0;
};

// 2024-05-01T21:07:42+02:00: local time and its offset from UTC.
std::string IsoLocalTime(const std::tm& local, int utc_offset_minutes);
// The current local time so.
std::string IsoLocalTimeNow();

// The caller's name and the node from the door information; nullptr (the
// door ended before it had any): neither.
void DescribeCaller(const DoorInfo* info, SessionRecord& record);

// One line with its LF: the time, "node N" (or "node -"), the name in double
// quotes as UTF-8 (a quote or backslash in it after a backslash), how, and
// "exit code N". No control byte gets into the line.
std::string SessionLogLine(const SessionRecord& record);

}  // namespace mivo
