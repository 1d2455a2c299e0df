// DoorLink as the viewer uses it, on fakes: the door information sets the
// link settings that the units share, and the start-up draws the frame. Each
// unit has its own test beside this one.
#include "doorlink/door_link.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/fake_link.h"
#include "support/fakes.h"
#include "support/temp_dir_fixtures.h"

namespace mivo {
namespace {

// Runs a DoorLink against a fake console, speaker and link and checks what reaches each side: the
// screen cells, the bytes sent and the ports opened. A test writes a door information file into
// the temporary directory and passes its path to ReadDoorInfo, which sets the port and local mode;
// later calls then show where output goes and where keys come from. The one fake link serves
// whichever port is opened, so its sent text runs on across ports until a test clears it.
class DoorLinkTest : public testing::DosTempDir {
 protected:
  // A door information file; lines 4, 5, 7 and 8 as given.
  CountedString DoorInfoFile(const std::string& port, const std::string& speed,
                             const std::string& first = "Jan", const std::string& last = "Smit") {
    Put("DORINFO1.DEF", "Mivo BBS\r\nSys\r\nOp\r\n" + port + "\r\n" + speed + "\r\n0\r\n" + first +
                            "\r\n" + last + "\r\nUtrecht\r\n1\r\n100\r\n60\r\n");
    return CountedString(Host("DORINFO1.DEF"));
  }
  void UsePort(const std::string& port_line) {
    door_.ReadDoorInfo(DoorInfoFile(port_line, "2400 BAUD,N,8,1"));
  }
  std::string Row25() const { return fc_.RowText(25); }
  std::string Sent() const { return opener_.link.sent; }

  // The references below bind to members of rig_, and members are initialised in declaration
  // order, so rig_ has to stay first.
  testing::DoorRig rig_;
  testing::FakeConsole& fc_ = rig_.fc;
  testing::FakeLinkOpener& opener_ = rig_.opener;
  DoorLink& door_ = rig_.door;
};

TEST_F(DoorLinkTest, StartDoorLinkClearsTheScreenDrawsTheFrameAndEndsLocalOnly) {
  UsePort("COM0");
  ASSERT_TRUE(door_.LocalOnly());
  fc_.console.GetScreen().SetCell(5, 5, MakeCell('X', 0x4E));
  door_.StartDoorLink();
  EXPECT_FALSE(door_.LocalOnly());
  EXPECT_EQ(fc_.CharAt(5, 5), ' ');
  std::string frame(80, ' ');
  for (int column : {38, 51, 58, 66}) frame[column - 1] = '\xB3';
  // The columns count from 1 and the string from 0: column 38 is index 37. The title is exactly 9
  // characters and takes the place of 9 blanks at index 67, columns 68 to 76, so the row stays 80
  // long.
  frame.replace(67, 9, "Mivo  1.0");
  EXPECT_EQ(Row25(), frame);
  EXPECT_EQ(fc_.console.WindowTop(), 1);
  EXPECT_EQ(fc_.console.WindowBottom(), 24);
  EXPECT_EQ(fc_.console.CursorColumn(), 1);
  EXPECT_EQ(fc_.console.CursorRow(), 1);
  EXPECT_EQ(fc_.console.TextAttr(), 0x0F);
}

TEST_F(DoorLinkTest, DoorInformationSetsTheLinkSettingsAndOpensThePortAtOnce) {
  // Just the first character after COM counts, so COM10 gives port 1. COM0 means local only, while
  // a name without a digit gives port 0 and leaves local only off.
  const struct {
    const char* port;
    int port_number;
    bool local_only;
  } cases[] = {
      {"COM1", 1, false}, {"COM0", 0, true}, {"COM10", 1, false}, {"COM", 0, false},
      {"COMX", 0, false}, {"COM2", 2, false}, {"", 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.port);
    // Each case needs its own rig, because LocalOnly stays set once a file has named COM0 and
    // opened_ports keeps growing.
    testing::DoorRig rig;
    auto& [fc, access, emulator, opener, door] = rig;
    door.ReadDoorInfo(DoorInfoFile(c.port, "2400 BAUD,N,8,1"));

    EXPECT_EQ(door.PortNumber(), c.port_number);
    EXPECT_EQ(door.LocalOnly(), c.local_only);
    EXPECT_EQ(opener.opened_ports,
              c.port_number ? std::vector<int>{c.port_number} : std::vector<int>{});
    const DoorInfo parsed = ParseDoorInfo(Get("DORINFO1.DEF"));
    EXPECT_EQ(door.Info().UserFirstName, parsed.UserFirstName);
    EXPECT_EQ(door.Info().UserLastName, parsed.UserLastName);
    EXPECT_EQ(door.Info().PortText, parsed.PortText);
    EXPECT_EQ(door.Info().BaudText, parsed.BaudText);
    EXPECT_EQ(fc.RowText(25).substr(0, 8), "Jan Smit");
    EXPECT_EQ(fc.console.WindowBottom(), 24);
    EXPECT_EQ(opener.link.sent, "");  // the status line is never sent
  }
}

TEST_F(DoorLinkTest, OnceAFileNamesCOM0NothingIsSentButEverythingIsDrawn) {
  UsePort("COM0");    // local session: LocalOnly
  UsePort("COM2");    // the second file names a port, LocalOnly stays
  ASSERT_TRUE(door_.LocalOnly());
  ASSERT_EQ(door_.PortNumber(), 2);
  Put("page.ans", "PAGE");

  door_.SendClearScreen();
  door_.SetColor(14, 1);
  door_.SendCursorPos(3, 4);
  door_.SendBoth("AB");
  door_.SendRemoteOnly("remote");
  door_.ShowPageFile(CountedString(Host("page.ans")));
  door_.Flush();

  EXPECT_EQ(Sent(), "");
  // SendCursorPos takes row 3, column 4, so the text starts at index 3 of row 3. Colour 14 on
  // background 1 gives the attribute 1 * 16 + 14 = 0x1E.
  EXPECT_EQ(fc_.RowText(3).substr(3, 6), "ABPAGE");
  EXPECT_EQ(fc_.AttrAt(4, 3), 0x1E);
}

TEST_F(DoorLinkTest, PortZeroNeverOpensALinkNorSeesCallerBytes) {
  // No door information is read here, so the port is still 0: the waiting C stays in the link's
  // input and the x comes from the keyboard.
  opener_.link.Type("C");
  fc_.keyboard.Type("x");
  door_.SendBoth("hello");
  EXPECT_FALSE(door_.RemoteCharReady());
  EXPECT_EQ(door_.ReadKeyEither(), 'x');
  EXPECT_TRUE(opener_.opened_ports.empty());
  EXPECT_EQ(opener_.link.input.size(), 1u);
  EXPECT_EQ(fc_.RowText(1).substr(0, 5), "hello");
}

TEST_F(DoorLinkTest, ALaterFileWithAnotherPortOpensANewLinkAfterFlushingTheOld) {
  UsePort("COM1");
  door_.SendBoth("one");
  UsePort("COM3");
  // The 3 bytes of "one" have to be out before the next port takes over.
  EXPECT_EQ(opener_.link.flushed, 3u);
  door_.SendBoth("two");
  opener_.link.Type("k");
  EXPECT_EQ(door_.ReadKeyEither(), 'k');
  EXPECT_EQ(opener_.opened_ports, (std::vector<int>{1, 3}));
  EXPECT_EQ(Sent(), "onetwo");
}

TEST_F(DoorLinkTest, MissingDoorInformationChangesNothingButTellsTheSysop) {
  UsePort("COM2");
  const DoorInfo info = door_.Info();
  const std::string row25 = Row25();
  opener_.link.sent.clear();

  door_.ReadDoorInfo("C:\\BBS\\DORINFO1.DEF");

  EXPECT_EQ(fc_.speaker.calls, (std::vector<std::string>{"on 1000", "off"}));
  EXPECT_EQ(fc_.RowText(2).substr(0, 2), "\xFE ");
  EXPECT_EQ(Row25(), row25);
  EXPECT_EQ(door_.Info().PortText, info.PortText);
  EXPECT_EQ(door_.Info().UserFirstName, info.UserFirstName);
  EXPECT_EQ(door_.PortNumber(), 2);
  EXPECT_FALSE(door_.LocalOnly());
  EXPECT_EQ(Sent(), "");
  EXPECT_EQ(opener_.opened_ports, (std::vector<int>{2}));
}

TEST_F(DoorLinkTest, EveryConsoleWaitFlushesTheLink) {
  UsePort("COM1");
  door_.SendBoth("abc");
  fc_.console.PauseMs(5);
  EXPECT_EQ(opener_.link.flushed, Sent().size());
}

}  // namespace
}  // namespace mivo
