// The session log's line: the time, the node, the caller, how it ended.
#include "viewer/session_log.h"

#include <gtest/gtest.h>

#include <regex>

#include "doorlink/door_info.h"

namespace mivo {
namespace {

// Checks how the end of a session becomes one line of text. Fixed dates and offsets go to
// IsoLocalTime, filled SessionRecords go to SessionLogLine, and drop file texts pass through
// ParseDropFile to DescribeCaller, which fills in the record's node and caller. Each stage has its
// own table, so a wrong line points at one stage. The helper here takes a date as people write it
// and stores it as std::tm wants it, with years since 1900 and months from 0: 2024 and 5 become
// 124 and 4.
std::tm At(int year, int month, int day, int hour, int minute, int second) {
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  return t;
}

TEST(SessionLogTest, LocalTimeWithItsOffsetInIso8601) {
  const struct {
    // Minutes east of UTC. The sign belongs to the whole offset: -570 is 9 hours and 30 minutes to
    // the west, so it must read -09:30.
    int offset_minutes;
    const char* text;
  } cases[] = {
      {0, "2024-05-01T09:07:04+00:00"},
      {120, "2024-05-01T09:07:04+02:00"},
      {-300, "2024-05-01T09:07:04-05:00"},
      {330, "2024-05-01T09:07:04+05:30"},
      {-570, "2024-05-01T09:07:04-09:30"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(IsoLocalTime(At(2024, 5, 1, 9, 7, 4), c.offset_minutes), c.text);
  // std::tm allows a second of 60 for a leap second. It must be printed as it is, not carried over
  // into the next year.
  EXPECT_EQ(IsoLocalTime(At(1999, 12, 31, 23, 59, 60), 60), "1999-12-31T23:59:60+01:00");

  // The clock and time zone differ per machine, so only the shape of the text can be checked.
  EXPECT_TRUE(std::regex_match(IsoLocalTimeNow(),
                               std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d\d:\d\d)")));
}

TEST(SessionLogTest, OneLineWithNodeCallerHowAndExitCode) {
  const struct {
    const char* name;
    const char* node;
    // Literals are split after some hex escapes because a following hex digit would be read as
    // part of the escape, as with the e after \xE1.
    const char* caller;  // CP437
    const char* how;
    int exit_code;
    const char* line;
  } cases[] = {
      {"a regular end", "3", "Jan Smit", "end of pages", 0,
       "T node 3 \"Jan Smit\" end of pages, exit code 0\n"},
      {"no node", "", "Jan", "hang-up", 1, "T node - \"Jan\" hang-up, exit code 1\n"},
      {"nothing known yet", "", "", "error: x: No such file or directory", 1,
       "T node - \"\" error: x: No such file or directory, exit code 1\n"},
      {"nothing said", "1", "A B", "", 0, "T node 1 \"A B\" ended, exit code 0\n"},
      {"CP437 as UTF-8", "2", "J\x81rgen Stra\xE1" "e", "idle", 0,
       "T node 2 \"J\xC3\xBCrgen Stra\xC3\x9F" "e\" idle, exit code 0\n"},
      {"quotes and backslashes", "2", "\"Q\\\"", "exit", 0,
       "T node 2 \"\\\"Q\\\\\\\"\" exit, exit code 0\n"},
      {"control bytes in a name are glyphs", "2", "a\x1B" "b", "exit", 0,
       "T node 2 \"a\xE2\x86\x90" "b\" exit, exit code 0\n"},
      {"an error text stays on one line", "4", "C", "error: a\r\nb\tc", 2,
       "T node 4 \"C\" error: a  b c, exit code 2\n"},
      {"Ctrl-Break", "5", "C", "Ctrl-Break", 255, "T node 5 \"C\" Ctrl-Break, exit code 255\n"},
  };
  for (const auto& c : cases) {
    SessionRecord record;
    // The time goes into the line unchanged, so a fixed text keeps the expected lines independent
    // of the clock.
    record.when = "T";
    record.node = c.node;
    record.caller = c.caller;
    record.how = c.how;
    record.exit_code = c.exit_code;
    EXPECT_EQ(SessionLogLine(record), c.line) << c.name;
  }
}

TEST(SessionLogTest, TheCallerAndNodeComeFromTheDoorInformation) {
  const struct {
    const char* name;
    DropLayout layout;
    const char* file;
    const char* node;
    const char* caller;
  } cases[] = {
      {"DOOR32.SYS", DropLayout::kDoor32,
       "2\r\n5\r\n0\r\nBBS\r\n1\r\nJan Smit\r\nJS\r\n\r\n30\r\n\r\n7\r\n", "7", "Jan Smit"},
      {"DORINFO1.DEF", DropLayout::kDorinfo,
       "BBS\r\nS\r\nO\r\nCOM1\r\n2400\r\n0\r\nJANE\r\nCALLER\r\n", "", "JANE CALLER"},
      {"no last name", DropLayout::kDorinfo, "BBS\r\nS\r\nO\r\nCOM1\r\n2400\r\n0\r\nJANE\r\n", "",
       "JANE"},
  };
  for (const auto& c : cases) {
    const DoorInfo info = ParseDropFile(c.layout, c.file);
    SessionRecord record;
    DescribeCaller(&info, record);
    EXPECT_EQ(record.node, c.node) << c.name;
    EXPECT_EQ(record.caller, c.caller) << c.name;
  }
  SessionRecord none;
  DescribeCaller(nullptr, none);
  EXPECT_TRUE(none.node.empty());
  EXPECT_TRUE(none.caller.empty());
}

}  // namespace
}  // namespace mivo
