// The door information parser: bytes of a DORINFO1.DEF file in, fields out.
// Malformed files through the whole door are in bad_input_test.
#include "doorlink/door_info.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace mivo {
namespace {

// A door information file; lines 4, 5, 7 and 8 as given.
std::string DoorInfoBytes(const std::string& port, const std::string& speed,
                          const std::string& first = "Jan", const std::string& last = "Smit") {
  return "Mivo BBS\r\nSys\r\nOp\r\n" + port + "\r\n" + speed + "\r\n0\r\n" + first + "\r\n" + last +
         "\r\nUtrecht\r\n1\r\n100\r\n60\r\n";
}

TEST(DoorInfoTest, PortAndSpeedFields) {
  const struct {
    const char *port, *speed;
    int port_number;
    bool local_port;
    const char *port_text, *baud_text;
  } cases[] = {
      {"COM1", "2400 BAUD,N,8,1", 1, false, "1", "2400"},
      {"COM0", "2400 BAUD,N,8,1", 0, true, "0", "2400"},
      {"COM10", "9600", 1, false, "1", "9600"},
      {"COM", "14400 BAUD", 0, false, "", "14400"},
      {"COMX", "38400 BAUD", 0, false, "X", "38400"},
      {"COM2", "115200 BAUD", 2, false, "2", "11520"},
      {"COM3", " 2400 BAUD", 3, false, "3", ""},
      {"COM9", "300", 9, false, "9", "300"},
      {"", "", 0, false, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.port) + " / " + c.speed);
    const DoorInfo info = ParseDoorInfo(DoorInfoBytes(c.port, c.speed));
    EXPECT_EQ(info.PortNumber, c.port_number);
    EXPECT_EQ(info.LocalPort, c.local_port);
    EXPECT_EQ(info.PortText, c.port_text);
    EXPECT_EQ(info.BaudText, c.baud_text);
    EXPECT_EQ(info.UserFirstName, "Jan");
    EXPECT_EQ(info.UserLastName, "Smit");
  }
}

TEST(DoorInfoTest, ShortFileReadsMissingLinesAsEmpty) {
  const DoorInfo info = ParseDoorInfo("BBS\r\nA\r\nB\r\nCOM4\r\n");
  EXPECT_EQ(info.PortNumber, 4);
  EXPECT_EQ(info.PortText, "4");
  EXPECT_EQ(info.BaudText, "");
  EXPECT_EQ(info.UserFirstName, "");
  EXPECT_EQ(info.UserLastName, "");
}

TEST(DoorInfoTest, NamesAreWholeLinesUpTo255Bytes) {
  const std::string first(300, 'F');
  const DoorInfo info = ParseDoorInfo(DoorInfoBytes("COM1", "2400", first, "van der Berg"));
  EXPECT_EQ(info.UserFirstName, std::string(255, 'F'));
  EXPECT_EQ(info.UserLastName, "van der Berg");
}

TEST(DropFileLinesTest, LineRules) {
  const struct {
    const char* name;
    std::string bytes;
    std::vector<std::string> lines;  // then empty lines for ever
  } cases[] = {
      {"empty", "", {}},
      {"CR LF", "a\r\nb\r\n", {"a", "b"}},
      {"CR alone", "a\rb\r", {"a", "b"}},
      {"last line without an end", "a\r\nb", {"a", "b"}},
      {"LF alone belongs to the line", "a\nb\r\n", {"a\nb"}},
      {"one LF after CR is skipped, a second is text", "a\r\n\nb\r\n", {"a", "\nb"}},
      {"empty lines", "\r\n\r\r\nc", {"", "", "", "c"}},
      {"1Ah ends the text", "a\r\nb\x1a" "c\r\nd\r\n", {"a", "b"}},
      {"1Ah at the start", "\x1a" "a\r\n", {}},
      {"1Ah right after CR", "a\r\x1a\nb", {"a"}},
      {"NUL is text", std::string("a\0b\r\n", 5), {std::string("a\0b", 3)}},
      {"a longer line is cut and its rest skipped", std::string(256, 'x') + "yz\r\nnext",
       {std::string(255, 'x'), "next"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DropFileLines lines(c.bytes);
    for (const std::string& expected : c.lines) EXPECT_EQ(lines.Next().str(), expected);
    EXPECT_EQ(lines.Next().str(), "");
    EXPECT_EQ(lines.Next().str(), "");
  }
}

}  // namespace
}  // namespace mivo
