// The drop-file parsers: bytes of a DORINFO1.DEF, DOOR.SYS, DOOR32.SYS or
// CHAIN.TXT file in, fields out.
// Malformed files through the whole door are in bad_input_test.
#include "doorlink/door_info.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "doorlink/status_line.h"

namespace mivo {
namespace {

// A door information file; lines 4, 5, 7 and 8 as given.
std::string DoorInfoBytes(const std::string& port, const std::string& speed,
                          const std::string& first = "Jan", const std::string& last = "Smit") {
  return "Mivo BBS\r\nSys\r\nOp\r\n" + port + "\r\n" + speed + "\r\n0\r\n" + first + "\r\n" + last +
         "\r\nUtrecht\r\n1\r\n100\r\n60\r\n";
}

TEST(DoorInfoTest, PortAndSpeedFields) {
  // The port is the fourth character alone, so COM10 gives 1. Only the digit 0 makes the port
  // local: "COMX" and "COM" also give number 0, but LocalPort stays false. The speed runs to the
  // first blank and is cut at five characters, so "115200 BAUD" gives "11520" and a leading blank
  // gives nothing.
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
    // The names are checked in every row, since a malformed port or speed must not shift the lines
    // behind it.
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
  // The 45 bytes past the limit are dropped, not carried over, so the last name still comes from
  // the next line. Its blanks stay, because in this layout first and last name have a line each.
  EXPECT_EQ(info.UserFirstName, std::string(255, 'F'));
  EXPECT_EQ(info.UserLastName, "van der Berg");
}

TEST(DropFileLinesTest, LineRules) {
  // Only an LF directly after a CR belongs to the same line end. So "\r\n\r\r\nc" has three ends,
  // CR LF, CR and CR LF, and gives three empty lines before "c", while LF CR counts as two. A 1Ah
  // stops the reading for good, even where a line end follows it.
  const struct {
    const char* name;
    std::string bytes;
    std::vector<std::string> lines;  // then empty lines for ever
  } cases[] = {
      {"empty", "", {}},
      {"CR LF", "a\r\nb\r\n", {"a", "b"}},
      {"CR alone", "a\rb\r", {"a", "b"}},
      {"last line without an end", "a\r\nb", {"a", "b"}},
      {"LF alone", "a\nb\n", {"a", "b"}},
      {"mixed", "a\nb\rc\r\nd", {"a", "b", "c", "d"}},
      {"one LF after CR is skipped, a second ends an empty line", "a\r\n\nb\r\n", {"a", "", "b"}},
      {"LF CR is two ends", "a\n\rb", {"a", "", "b"}},
      {"a byte-order mark is no part of line 1", "\xEF\xBB\xBF" "a\r\nb", {"a", "b"}},
      {"a byte-order mark later is text", "a\n\xEF\xBB\xBF", {"a", "\xEF\xBB\xBF"}},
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
    // The reader keeps its place between calls, so each row needs a reader of its own.
    DropFileLines lines(c.bytes);
    for (const std::string& expected : c.lines) EXPECT_EQ(lines.Next().str(), expected);
    // Past the end Next keeps returning an empty line, so a caller cannot tell the end from a
    // blank line, and parsers can ask for fixed line numbers without checking the length. The
    // second call shows that the state holds.
    EXPECT_EQ(lines.Next().str(), "");
    EXPECT_EQ(lines.Next().str(), "");
  }
}

// A DOOR32.SYS file from its eleven lines.
std::string Door32Bytes(const std::string& comm_type, const std::string& handle,
                        const std::string& speed, const std::string& real_name,
                        const std::string& alias, const std::string& minutes,
                        const std::string& node) {
  return comm_type + "\r\n" + handle + "\r\n" + speed + "\r\nMystic 1.12\r\n7\r\n" + real_name +
         "\r\n" + alias + "\r\n20\r\n" + minutes + "\r\n1\r\n" + node + "\r\n";
}

TEST(Door32SysTest, Fields) {
  // A serial or socket comm type, 1 or 2, with a usable handle gives port 1 and the node field.
  // Without a usable handle the port is 0 and the field stays the COM port, but LocalPort is still
  // false: only comm type 0 means local.
  const struct {
    const char* name;
    std::string bytes;
    int comm_type, handle, port_number;
    bool local_port;
    PortField field;
    const char *first, *last, *baud, *node;
    // -1 stands for no usable number: empty, negative, not numeric or too large, as 9999999999 is.
    int minutes;
  } cases[] = {
      {"telnet socket", Door32Bytes("2", "7", "38400", "Jan Smit", "JS", "45", "3"), 2, 7, 1,
       false, PortField::kNode, "Jan", "Smit", "38400", "3", 45},
      {"serial handle", Door32Bytes("1", "12", "19200 BAUD", "Anne", "AB", "5", "12"), 1, 12, 1,
       false, PortField::kNode, "Anne", "", "19200", "12", 5},
      {"local", Door32Bytes("0", "0", "0", "Sys Op", "", "60", "1"), 0, -1, 0, true,
       PortField::kComPort, "Sys", "Op", "0", "1", 60},
      {"last name holds the rest", Door32Bytes("2", "3", "0", "Jan van der Berg", "", "", ""), 2,
       3, 1, false, PortField::kNode, "Jan", "van der Berg", "0", "", -1},
      {"the alias stands in for no name", Door32Bytes("2", "3", "0", "", "Night Owl", "", ""), 2,
       3, 1, false, PortField::kNode, "Night", "Owl", "0", "", -1},
      {"blanks around numbers", Door32Bytes(" 2", "4 ", "115200 ", "A B", "", " 9 ", " 2"), 2, 4,
       1, false, PortField::kNode, "A", "B", "115200", "2", 9},
      {"speed cut at six columns", Door32Bytes("2", "4", "1234567", "A", "", "", ""), 2, 4, 1,
       false, PortField::kNode, "A", "", "123456", "", -1},
      // A BBS that cannot share its socket: the comm type stays, no handle.
      {"socket handle -1", Door32Bytes("2", "-1", "115200", "Jan Smit", "", "30", "1"), 2, -1,
       0, false, PortField::kComPort, "Jan", "Smit", "115200", "1", 30},
      // Malformed fields: as a short DORINFO1.DEF, no port and no link.
      {"unknown comm type", Door32Bytes("3", "7", "0", "A B", "", "x", "n"), -1, -1, 0, false,
       PortField::kComPort, "A", "B", "0", "", -1},
      {"socket without a number", Door32Bytes("2", "sock", "0", "A B", "", "-5", "1x"), 2, -1,
       0, false, PortField::kComPort, "A", "B", "0", "", -1},
      {"handle too large", Door32Bytes("1", "99999999999", "0", "A", "", "9999999999", ""), 1,
       -1, 0, false, PortField::kComPort, "A", "", "0", "", -1},
      {"empty", "", -1, -1, 0, false, PortField::kComPort, "", "", "", "", -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const DoorInfo info = ParseDropFile(DropLayout::kDoor32, c.bytes);
    EXPECT_EQ(info.Layout, DropLayout::kDoor32);
    // An unknown type such as 3 becomes -1, but a known type stays even when its handle is
    // useless, so "2" with "sock" still reads as 2.
    EXPECT_EQ(info.CommType, c.comm_type);
    // -1 means no handle. The local row shows that a handle of 0 beside comm type 0 is not kept
    // for this BBS, and 99999999999 is refused because it does not fit an int.
    EXPECT_EQ(info.Handle, c.handle);
    EXPECT_EQ(info.PortNumber, c.port_number);
    EXPECT_EQ(info.LocalPort, c.local_port);
    EXPECT_EQ(info.Field, c.field);
    // One line holds the whole name and is split at its first blank: "Jan van der Berg" gives
    // "Jan" and "van der Berg". If the real name is empty, the alias is split the same way.
    EXPECT_EQ(info.UserFirstName, c.first);
    EXPECT_EQ(info.UserLastName, c.last);
    // This layout keeps six characters of the speed, so "115200" survives whole, where
    // DORINFO1.DEF would cut it to five.
    EXPECT_EQ(info.BaudText, c.baud);
    // The node must be a number once the blanks around it are gone: " 2" gives "2", but "1x" and
    // "n" give an empty text.
    EXPECT_EQ(info.NodeText, c.node);
    EXPECT_EQ(info.MinutesLeft, c.minutes);
    EXPECT_EQ(info.BbsId, c.bytes.empty() ? "" : "Mystic 1.12");
  }
}

// A DOOR.SYS file: line 1 the port, 2 the speed, 4 the node, 10 the name,
// 19 the minutes left, 36 the alias.
std::string DoorSysBytes(const std::string& port, const std::string& speed,
                         const std::string& node, const std::string& name,
                         const std::string& minutes, const std::string& alias) {
  std::vector<std::string> lines(36, "x");
  lines[0] = port;
  lines[1] = speed;
  lines[3] = node;
  lines[9] = name;
  lines[18] = minutes;
  lines[35] = alias;
  std::string bytes;
  for (const std::string& line : lines) bytes += line + "\r\n";
  return bytes;
}

// A CHAIN.TXT file: 2 alias, 3 real name, 15 remote, 16 seconds left, 20
// speed, 21 COM port, 32 WWIV's network node (no node of the door's); the
// other lines hold something else.
std::string ChainBytes(const std::string& alias, const std::string& real_name,
                       const std::string& remote, const std::string& seconds,
                       const std::string& speed, const std::string& port,
                       const std::string& node) {
  std::vector<std::string> lines(32, "0");
  lines[1] = alias;
  lines[2] = real_name;
  lines[14] = remote;
  lines[15] = seconds;
  lines[16] = "C:\\WWIV\\GFILES\\";
  lines[19] = speed;
  lines[20] = port;
  lines[21] = "Mivo BBS";
  lines[29] = "8N1";
  // Filled with numbers such as "3" and "12" so that the rows can show it is not taken for the
  // door's node.
  lines[31] = node;
  std::string bytes;
  for (const std::string& line : lines) bytes += line + "\r\n";
  return bytes;
}

// The layouts that name a COM port: DOOR.SYS and CHAIN.TXT.
TEST(ComPortLayoutsTest, Fields) {
  const struct {
    DropLayout layout;
    const char* name;
    std::string bytes;
    int port_number;
    bool local_port;
    const char *port_text, *first, *last, *baud, *node;
    // CHAIN.TXT counts seconds, which are turned into whole minutes, rounded down: 3600.00 gives
    // 60, 120.5 gives 2, 86220 gives 1437 and 59 gives 0. That 0 is a real value, unlike -1, which
    // marks a missing or malformed time.
    int minutes;
  } cases[] = {
      {DropLayout::kDoorSys, "serial",
       DoorSysBytes("COM2:", "19200", "4", "Jan van der Berg", "60", "JB"), 2, false, "2", "Jan",
       "van der Berg", "19200", "4", 60},
      {DropLayout::kDoorSys, "local", DoorSysBytes("COM0:", "0", "1", "Sys Op", "30", ""), 0, true,
       "0", "Sys", "Op", "0", "1", 30},
      {DropLayout::kDoorSys, "the alias stands in for no name",
       DoorSysBytes("COM1:", "2400", "2", "", "1", "Owl"), 1, false, "1", "Owl", "", "2400", "2",
       1},
      {DropLayout::kDoorSys, "malformed fields",
       DoorSysBytes("CO", "speed of light", "n1", "A", "soon", ""), 0, false, "", "A", "", "speed",
       "", -1},
      {DropLayout::kDoorSys, "short file", "COM3:\r\n", 3, false, "3", "", "", "", "", -1},
      {DropLayout::kChain, "remote on COM1",
       ChainBytes("JS", "Jan Smit", "1", "    3600.00", "38400", "1", "3"), 1, false, "1", "Jan",
       "Smit", "38400", "", 60},
      {DropLayout::kChain, "local", ChainBytes("SYSOP", "Sys Op", "0", "86220", "KB", "0", "1"), 0,
       true, "0", "Sys", "Op", "KB", "", 1437},
      {DropLayout::kChain, "the alias stands in for no name",
       ChainBytes("Night Owl", "", "1", "59", "115200", "2", ""), 2, false, "2", "Night", "Owl",
       "115200", "", 0},
      {DropLayout::kChain, "COM10 gives port 1",
       ChainBytes("A", "A", "1", "120.5", "9600", "10", "12"), 1, false, "1", "A", "", "9600", "",
       2},
      {DropLayout::kChain, "malformed fields",
       ChainBytes("A", "B", "yes", "soon", "fast line", "COM2", "n"), 0, false, "", "B", "", "fast",
       "", -1},
      {DropLayout::kChain, "short file", "1\r\nAlias\r\n", 0, false, "", "Alias", "", "", "", -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const DoorInfo info = ParseDropFile(c.layout, c.bytes);
    EXPECT_EQ(info.Layout, c.layout);
    // In CHAIN.TXT the port is a bare number of which the first digit counts, so "10" gives 1;
    // "COM2" there is malformed and gives 0. In DOOR.SYS the digit is the fourth character of
    // "COM2:".
    EXPECT_EQ(info.PortNumber, c.port_number);
    EXPECT_EQ(info.LocalPort, c.local_port);
    EXPECT_EQ(info.PortText, c.port_text);
    EXPECT_EQ(info.Field, PortField::kComPort);
    // Neither layout carries a handle, so the field names a COM port and the handle stays -1 in
    // every row.
    EXPECT_EQ(info.Handle, -1);
    EXPECT_EQ(info.UserFirstName, c.first);
    EXPECT_EQ(info.UserLastName, c.last);
    // The speed is kept as text up to the first blank, whether it is a number or not: "KB" stays
    // as it is, and "speed of light" gives "speed".
    EXPECT_EQ(info.BaudText, c.baud);
    EXPECT_EQ(info.NodeText, c.node);
    EXPECT_EQ(info.MinutesLeft, c.minutes);
  }
}

// Each file as WWIV (5.x on Linux) and Magicka write it, byte for byte:
// WWIV's DORINFO1.DEF with CR LF, its DOOR.SYS and DOOR32.SYS with LF, its
// CHAIN.TXT with LF but for line 20's CR LF; Magicka's files all CR LF.
// Instance or node 3 for WWIV, node 2 for Magicka; neither's DORINFO1.DEF
// nor WWIV's CHAIN.TXT names it.
TEST(BbsDropFilesTest, WwivAndMagickaAsTheyWriteThem) {
  const std::string wwiv_chain =
      "1\nNIGHT OWL\nJan Smit\n\n47\nM\n      0.00\n01/01/27\n80\n25\n10\n0\n0\n1\n1\n"
      "    3599.00\n/srv/wwiv/gfiles/\n/srv/wwiv/data/\n/srv/wwiv/temp3/instance.log\n"
      "38400\r\n1\nWWIV Test BBS\nSys Op\n76062\n42\n0\n0\n0\n0\n8N1\n38400\n7400\nN\nN\nN\n0\n0\n";
  const std::string wwiv_dorinfo =
      "WWIV Test BBS\r\nSys Op\r\n\r\nCOM1\r\n38400 BAUD,N,8,1\r\n0\r\nJan\r\nSmit\r\n"
      "Utrecht, UT\r\n1\r\n10\r\n59\r\n";
  const std::string wwiv_door_sys =
      "COM1\n38400\n8\n3\n38400\nY\nN\nN\nN\nJan Smit\nUtrecht, UT\n555-1234\nJan Smit\nX\n10\n5\n"
      "01/01/27\n3540\n59\nGR\n25\nN\n1,2,3\n0\n12/31/99\n1\nY\n0\n0\n0\n0\n01/01/80\n"
      "/srv/wwiv/data/\n/srv/wwiv/gfiles/\nSys Op\nNIGHT OWL\n00:01\nY\nN\nN\n7\n0\n01/01/27\n"
      "21:07:42\n00:01\n99\n0\n0\n0\n\n3\n0\n";
  const std::string wwiv_door32 =
      "0\n5\n38400\nWWIV 5.7.2\n1\nJan Smit\nNIGHT OWL\n10\n3540\n1\n3\n";
  const std::string wwiv_door32_local =
      "0\n0\n38400\nWWIV 5.7.2\n1\nSys Op\nSYSOP\n255\n3600\n1\n1\n";
  const std::string magicka_door32 =
      "2\r\n6\r\n38400\r\nMagicka 0.14\r\n1\r\nJan Smit\r\njsmit\r\n10\r\n45\r\n1\r\n2\r\n";
  // Same as the telnet file but for the handle: the session is still remote, comm type 2 and not
  // local, yet there is nothing to talk through, so port 0 is expected.
  const std::string magicka_door32_ssh =
      "2\r\n-1\r\n38400\r\nMagicka 0.14\r\n1\r\nJan Smit\r\njsmit\r\n10\r\n45\r\n1\r\n2\r\n";
  const std::string magicka_dorinfo =
      "Magicka Test BBS\r\nSys\r\nOp\r\nCOM1\r\n38400 BAUD,N,8,1\r\n0\r\nJan\r\nSmit\r\n"
      "Utrecht\r\n1\r\n10\r\n45\r\n-1\r\n";
  const std::string magicka_door_sys =
      "COM1:\r\n38400\r\n8\r\n2\r\n38400\r\nY\r\nN\r\nY\r\nY\r\nJan Smit\r\nUtrecht\r\n"
      "00-0000-0000\r\n00-0000-0000\r\nSECRET\r\n10\r\n5\r\n01-01-1971\r\n2700\r\n45\r\nGR\r\n"
      "25\r\nN\r\n\r\n\r\n\r\n1\r\n\r\n0\r\n0\r\n0\r\n99999\r\n01-01-1971\r\n\r\n\r\nSys Op\r\n"
      "jsmit\r\nnone\r\nY\r\nN\r\nY\r\n7\r\n0\r\n01-01-1971\r\n00:00\r\n00:00\r\n32768\r\n0\r\n"
      "0\r\n0\r\nNone.\r\n0\r\n0\r\n";
  const struct {
    const char* name;
    DropLayout layout;
    std::string bytes;
    int comm_type, handle;
    // True only for WWIV's DOOR32.SYS with comm type 0. Both such rows have it, the console's
    // handle 0 too, so the flag means that the handle is worth testing, not that it is a socket.
    bool may_be_socket;
    int port_number;
    bool local_port;
    PortField field;
    const char *first, *last, *baud, *node;
    int minutes;
  } cases[] = {
      {"WWIV chain.txt", DropLayout::kChain, wwiv_chain, -1, -1, false, 1, false,
       PortField::kComPort, "Jan", "Smit", "38400", "", 59},
      {"WWIV dorinfo1.def", DropLayout::kDorinfo, wwiv_dorinfo, -1, -1, false, 1, false,
       PortField::kComPort, "Jan", "Smit", "38400", "", 59},
      {"WWIV door.sys", DropLayout::kDoorSys, wwiv_door_sys, -1, -1, false, 1, false,
       PortField::kComPort, "Jan", "Smit", "38400", "3", 59},
      // Comm type 0 with the caller's socket: local until the door finds
      // the handle is a socket; line 9 in seconds.
      {"WWIV door32.sys, a remote caller", DropLayout::kDoor32, wwiv_door32, 0, 5, true, 0, true,
       PortField::kComPort, "Jan", "Smit", "38400", "3", 59},
      {"WWIV door32.sys, the sysop at the console", DropLayout::kDoor32, wwiv_door32_local, 0, 0,
       true, 0, true, PortField::kComPort, "Sys", "Op", "38400", "1", 60},
      {"Magicka door32.sys, telnet", DropLayout::kDoor32, magicka_door32, 2, 6, false, 1, false,
       PortField::kNode, "Jan", "Smit", "38400", "2", 45},
      {"Magicka door32.sys, SSH", DropLayout::kDoor32, magicka_door32_ssh, 2, -1, false, 0, false,
       PortField::kComPort, "Jan", "Smit", "38400", "2", 45},
      {"Magicka dorinfo1.def", DropLayout::kDorinfo, magicka_dorinfo, -1, -1, false, 1, false,
       PortField::kComPort, "Jan", "Smit", "38400", "", 45},
      {"Magicka door.sys", DropLayout::kDoorSys, magicka_door_sys, -1, -1, false, 1, false,
       PortField::kComPort, "Jan", "Smit", "38400", "2", 45},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const DoorInfo info = ParseDropFile(c.layout, c.bytes);
    EXPECT_EQ(info.CommType, c.comm_type);
    EXPECT_EQ(info.Handle, c.handle);
    EXPECT_EQ(info.HandleMayBeSocket, c.may_be_socket);
    EXPECT_EQ(info.PortNumber, c.port_number);
    EXPECT_EQ(info.LocalPort, c.local_port);
    EXPECT_EQ(info.Field, c.field);
    EXPECT_EQ(info.UserFirstName, c.first);
    EXPECT_EQ(info.UserLastName, c.last);
    EXPECT_EQ(info.BaudText, c.baud);
    EXPECT_EQ(info.NodeText, c.node);
    EXPECT_EQ(info.MinutesLeft, c.minutes);
  }
  // Found to be a socket, WWIV's handle is a remote session's, as comm type 2.
  DoorInfo socket = ParseDropFile(DropLayout::kDoor32, wwiv_door32);
  // Parsing leaves the session local; this later step makes it remote by changing four fields
  // together: comm type 0 to 2, LocalPort to false, port 0 to 1, and the field from COM port to
  // node. The port text shown below follows from that.
  TakeHandleAsSocket(socket);
  EXPECT_EQ(socket.CommType, 2);
  EXPECT_FALSE(socket.LocalPort);
  EXPECT_EQ(socket.PortNumber, 1);
  EXPECT_EQ(socket.Field, PortField::kNode);
  EXPECT_EQ(PortFieldText(socket), "Node 3    ");
  // Line 9 is minutes for every other BBS.
  std::string mystic = wwiv_door32;
  mystic.replace(mystic.find("WWIV 5.7.2"), 10, "Mystic 1.12");
  EXPECT_EQ(ParseDropFile(DropLayout::kDoor32, mystic).MinutesLeft, 3540);
  EXPECT_FALSE(ParseDropFile(DropLayout::kDoor32, mystic).HandleMayBeSocket);
}

// DORINFO line 12, the minutes left; missing or malformed: no limit.
TEST(DoorInfoTest, Line12IsTheMinutesLeft) {
  const std::string eleven = "B\r\nS\r\nO\r\nCOM1\r\n2400\r\n0\r\nJan\r\nSmit\r\nU\r\n1\r\n10\r\n";
  EXPECT_EQ(ParseDoorInfo(eleven + "30\r\n").MinutesLeft, 30);
  EXPECT_EQ(ParseDoorInfo(eleven + " 7 \r\n").MinutesLeft, 7);
  // Zero means no time left and must stay apart from -1, which means no limit.
  EXPECT_EQ(ParseDoorInfo(eleven + "0\r\n").MinutesLeft, 0);
  EXPECT_EQ(ParseDoorInfo(eleven).MinutesLeft, -1);
  EXPECT_EQ(ParseDoorInfo(eleven + "-1\r\n").MinutesLeft, -1);
  EXPECT_EQ(ParseDoorInfo(eleven + "soon\r\n").MinutesLeft, -1);
}

// Compares field by field, so a field added to DoorInfo goes unchecked by the line-end test until
// it is added here too.
bool SameInfo(const DoorInfo& a, const DoorInfo& b) {
  return a.UserFirstName == b.UserFirstName && a.UserLastName == b.UserLastName &&
         a.PortText == b.PortText && a.BaudText == b.BaudText && a.PortNumber == b.PortNumber &&
         a.LocalPort == b.LocalPort && a.Layout == b.Layout && a.Field == b.Field &&
         a.NodeText == b.NodeText && a.CommType == b.CommType && a.Handle == b.Handle &&
         a.MinutesLeft == b.MinutesLeft;
}

// Every layout reads the same with CR LF, CR or LF line ends, behind a
// byte-order mark or not, and with blanks after its numbers.
TEST(DropLineEndsTest, EveryLayoutReadsTheSameWhateverEndsItsLines) {
  const struct {
    DropLayout layout;
    std::string crlf;  // the file with CR LF ends
  } files[] = {
      {DropLayout::kDorinfo, DoorInfoBytes("COM2", "38400 BAUD,N,8,1")},
      {DropLayout::kDoor32, Door32Bytes("2", "7", "115200", "Jan Smit", "JS", "45", "3")},
      {DropLayout::kDoorSys, DoorSysBytes("COM2:", "19200", "4", "Jan van der Berg", "60", "JB")},
      {DropLayout::kChain, ChainBytes("JS", "Jan Smit", "1", "3600", "38400", "1", "3")},
  };
  auto with_ends = [](const std::string& crlf, const std::string& eol, const std::string& pad) {
    std::string out;
    // Steps from one CR LF to the next, with "at" moved two bytes past each. Text after the last
    // CR LF would be dropped, so the input must end with one, as the files built above do.
    for (std::size_t at = 0, end; (end = crlf.find("\r\n", at)) != std::string::npos; at = end + 2) {
      std::string line = crlf.substr(at, end - at);
      // Blanks after numbers only; names stay whole.
      const bool number = !line.empty() && line.find_first_not_of("0123456789") == std::string::npos;
      // Padding goes to lines made of digits alone: "45" becomes "45  ", while "COM2" and "38400
      // BAUD,N,8,1" stay as they are.
      out += line + (number ? pad : "") + eol;
    }
    return out;
  };
  for (const auto& f : files) {
    const DoorInfo expected = ParseDropFile(f.layout, f.crlf);
    // Guards the comparison below: if parsing gave nothing at all, two empty results would be
    // equal and the test would pass without proving anything.
    EXPECT_FALSE(expected.UserFirstName.empty());
    // Three line ends, with and without the mark and the padding, make twelve variants of each
    // file, and one of them is the original unchanged.
    for (const char* eol : {"\r\n", "\r", "\n"})
      for (const char* bom : {"", "\xEF\xBB\xBF"})
        for (const char* pad : {"", "  "}) {
          SCOPED_TRACE(std::to_string(static_cast<int>(f.layout)) + " eol " +
                       std::to_string(std::string(eol).size()) + " bom " +
                       std::to_string(*bom != 0) + " pad " + std::to_string(*pad != 0));
          EXPECT_TRUE(SameInfo(ParseDropFile(f.layout, bom + with_ends(f.crlf, eol, pad)), expected));
        }
  }
}

TEST(DropLayoutTest, ADorinfoNameGivesItsNode) {
  // The one character between "dorinfo" and ".def" is a hex digit: 2 to 9 count as themselves, A
  // to F as 10 to 15, and 0 as 10. The result 0 means that the name gives no node, as for G, for
  // two digits as in "dorinfo10.def", or for another file's name. Directories in front are
  // ignored.
  const struct {
    const char* name;
    int node;
  } cases[] = {
      // DORINFO1.DEF is written on every node (WWIV, Magicka): no node.
      {"DORINFO1.DEF", 0},
      {"/bbs/node3/dorinfo3.def", 3},
      {"dorinfo9.def", 9},
      {"dorinfo1.def", 0},
      {"dorinfo2.def", 2},
      {"DORINFOA.DEF", 10},
      {"dorinfof.def", 15},
      {"dorinfo0.def", 10},
      {"DORINFOG.DEF", 0},
      {"dorinfo10.def", 0},
      {"dorinfo.def", 0},
      {"door.sys", 0},
      {"", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DorinfoNodeForName(c.name), c.node);
  }
}

TEST(DropLayoutTest, TheLayoutFollowsTheNameInAnyCase) {
  // Only the part after the last slash or backslash counts, and it must match whole:
  // "/bbs/door.sys/info" is judged by "info", and "door32.sys.bak" is not a DOOR32.SYS. A name not
  // recognised, even an empty one, falls back to the DORINFO layout.
  const struct {
    const char* name;
    DropLayout layout;
  } cases[] = {
      {"door32.sys", DropLayout::kDoor32},     {"/bbs/node1/DOOR32.SYS", DropLayout::kDoor32},
      {"C:\\BBS\\Door.Sys", DropLayout::kDoorSys}, {"door.sys", DropLayout::kDoorSys},
      {"DORINFO1.DEF", DropLayout::kDorinfo},  {"dorinfo3.def", DropLayout::kDorinfo},
      {"door32.sys.bak", DropLayout::kDorinfo}, {"/bbs/door.sys/info", DropLayout::kDorinfo},
      {"CHAIN.TXT", DropLayout::kChain},       {"/bbs/node2/chain.txt", DropLayout::kChain},
      {"", DropLayout::kDorinfo},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DropLayoutForName(c.name), c.layout);
  }
  // The DORINFO1.DEF layout through ParseDropFile is ParseDoorInfo.
  const std::string bytes = DoorInfoBytes("COM2", "9600");
  EXPECT_EQ(ParseDropFile(DropLayout::kDorinfo, bytes).UserFirstName, "Jan");
  EXPECT_EQ(ParseDropFile(DropLayout::kDorinfo, bytes).PortNumber, 2);
}

TEST(PortFieldTest, TheFieldNamesTheLink) {
  // A new DoorInfo starts with the COM port field, which the first check relies on. The result is
  // ten columns wide in each case.
  DoorInfo info;
  info.PortText = "2";
  EXPECT_EQ(PortFieldText(info), "Com Port 2");
  info.Field = PortField::kNode;
  info.NodeText = "3";
  EXPECT_EQ(PortFieldText(info), "Node 3    ");
  // "Node " takes five of the ten columns, so a node text is cut to five characters or padded with
  // blanks; an empty one shows as a dash.
  info.NodeText = "123456789";
  EXPECT_EQ(PortFieldText(info), "Node 12345");
  info.NodeText = "";
  EXPECT_EQ(PortFieldText(info), "Node -    ");
  // The telnet text stands alone: the port text "2" set above does not appear in it.
  info.Field = PortField::kTelnet;
  EXPECT_EQ(PortFieldText(info), "Telnet    ");
}

}  // namespace
}  // namespace mivo
