/*
 * Builds the text of one log line for a session. DescribeCaller takes the node and the name from
 * the door information into a SessionRecord, IsoLocalTimeNow gives a time in the form the record
 * holds, and SessionLogLine joins the fields. Nothing here writes the line to a file.
 */
#include "viewer/session_log.h"

#include <cstdio>
#include <cstdlib>

#include "base/cp437.h"
#include "doorlink/door_info.h"

namespace mivo {
namespace {

// A line break or other control byte in an error's text would split the line.
std::string OneLine(const std::string& text) {
  std::string out = text;
  // The cast keeps bytes from 80h up: as a signed char they would be negative and so count as
  // below 20h.
  for (char& c : out)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
  return out;
}

}  // namespace

std::string IsoLocalTime(const std::tm& local, int utc_offset_minutes) {
  // The sign is printed apart, so hours and minutes are split from the bare size: -90 gives '-',
  // 01 and 30.
  const int offset = std::abs(utc_offset_minutes);
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d%c%02d:%02d",
                local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                local.tm_min, local.tm_sec, utc_offset_minutes < 0 ? '-' : '+', offset / 60,
                offset % 60);
  return text;
}

std::string IsoLocalTimeNow() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  if (const std::tm* t = std::localtime(&now)) local = *t;
  // %z is the one portable way to the offset: "+hhmm" or "-hhmm".
  char zone[16] = "";
  int minutes = 0;
  if (std::strftime(zone, sizeof zone, "%z", &local) == 5) {
    const int hhmm = std::atoi(zone + 1);
    // "+0530" is read as 530: 5 * 60 + 30 = 330 minutes. Without a five-character zone the offset
    // stays 0.
    minutes = (hhmm / 100) * 60 + hhmm % 100;
    if (zone[0] == '-') minutes = -minutes;
  }
  return IsoLocalTime(local, minutes);
}

void DescribeCaller(const DoorInfo* info, SessionRecord& record) {
  if (info == nullptr) return;
  record.node = info->NodeText;
  record.caller = info->UserFirstName;
  if (!info->UserLastName.empty()) record.caller = record.caller + " " + info->UserLastName;
}

std::string SessionLogLine(const SessionRecord& record) {
  std::string line = record.when + " node " + (record.node.empty() ? "-" : record.node.str()) +
                     " \"";
  for (const char c : record.caller.str()) {
    if (c == '"' || c == '\\') line += '\\';
    line += Cp437ToUtf8(static_cast<std::uint8_t>(c));
  }
  line += "\" " + OneLine(record.how.empty() ? std::string("ended") : record.how) +
          ", exit code " + std::to_string(record.exit_code) + "\n";
  return line;
}

}  // namespace mivo
