// CallerSession as the viewer uses it, on fakes: the door information sets the
// link settings that the units share, and the start-up draws the frame. Each
// unit has its own test beside this one.
#include "doorlink/caller_session.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "support/fake_link.h"
#include "support/fakes.h"
#include "support/temp_dir_fixtures.h"

namespace mivo {
namespace {

// Drives a CallerSession over a fake console, clock, speaker, keyboard and link, and checks what
// is drawn apart from what is sent. Door information comes in as a file or as a parsed record;
// taking it in sets the port and names, fills status row 25 and opens the link at once, so the
// explicit-link and sysop-absent settings are made before it. A local-only session stays so when a
// later file names a port, which is why the table tests build a new rig for each case. The limit
// tests let a key read run on the fake clock until the program ends, and EndOf hands back the exit
// code and lines.
class CallerSessionTest : public testing::DosTempDir {
 protected:
  // A door information file; lines 4, 5, 7 and 8 as given.
  CountedString DoorInfoFile(const std::string& port, const std::string& speed,
                             const std::string& first = "Jan", const std::string& last = "Smit") {
    Put("DORINFO1.DEF", "Mivo BBS\r\nSys\r\nOp\r\n" + port + "\r\n" + speed + "\r\n0\r\n" + first +
                            "\r\n" + last + "\r\nUtrecht\r\n1\r\n100\r\n60\r\n");
    return CountedString(Host("DORINFO1.DEF"));
  }
  // Can be called twice in one test: the same file name is written again, so the session sees a
  // BBS that has changed its door information.
  void UsePort(const std::string& port_line) {
    door_.ReadDoorInfo(DoorInfoFile(port_line, "2400 BAUD,N,8,1"));
  }
  std::string Row25() const { return fc_.RowText(25); }
  // Bytes of every link opened in the test, since the opener hands out one shared fake; it grows
  // until a test clears it.
  std::string Sent() const { return opener_.link.sent; }

  // Must stay the first field: the three references below are bound to its parts when the fixture
  // is built.
  testing::DoorRig rig_;
  testing::FakeConsole& fc_ = rig_.fc;
  testing::FakeLinkOpener& opener_ = rig_.opener;
  CallerSession& door_ = rig_.door;
};

TEST_F(CallerSessionTest, StartDoorLinkClearsTheScreenDrawsTheFrameAndEndsLocalOnly) {
  UsePort("COM0");
  ASSERT_TRUE(door_.LocalOnly());
  // A marked cell inside the window, so that a start-up that draws only the frame and leaves the
  // page alone is caught.
  fc_.console.GetScreen().SetCell(5, 5, MakeCell('X', 0x4E));
  door_.StartDoorLink();
  EXPECT_FALSE(door_.LocalOnly());
  EXPECT_EQ(fc_.CharAt(5, 5), ' ');
  std::string frame(80, ' ');
  // Columns count from 1 and the string from 0, so the bar of column 38 goes to index 37.
  for (int column : {38, 51, 58, 66}) frame[column - 1] = '\xB3';
  // Offset 67 is column 68, one blank after the bar in column 66; the nine characters end in
  // column 76. The rest is blank, so the caller's name from the earlier file must be gone as well.
  frame.replace(67, 9, "Mivo  1.0");
  EXPECT_EQ(Row25(), frame);
  EXPECT_EQ(fc_.console.WindowTop(), 1);
  EXPECT_EQ(fc_.console.WindowBottom(), 24);
  EXPECT_EQ(fc_.console.CursorColumn(), 1);
  EXPECT_EQ(fc_.console.CursorRow(), 1);
  EXPECT_EQ(fc_.console.TextAttr(), 0x0F);
}

// One digit after COM counts, so COM10 gives port 1. Port 0 comes out of several lines, but only
// an explicit COM0 makes the session local; COM, COMX and an empty line leave it not local and
// with no link opened.
TEST_F(CallerSessionTest, DoorInformationSetsTheLinkSettingsAndOpensThePortAtOnce) {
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
    testing::DoorRig rig;
    auto& [fc, access, emulator, opener, door] = rig;
    door.ReadDoorInfo(DoorInfoFile(c.port, "2400 BAUD,N,8,1"));

    EXPECT_EQ(door.PortNumber(), c.port_number);
    EXPECT_EQ(door.LocalOnly(), c.local_only);
    EXPECT_EQ(opener.opened_ports,
              c.port_number ? std::vector<int>{c.port_number} : std::vector<int>{});
    // The expected fields come from parsing the same file again, so this checks that the session
    // keeps what the parser found, not how the parser reads.
    const DoorInfo parsed = ParseDoorInfo(Get("DORINFO1.DEF"));
    EXPECT_EQ(door.Info().UserFirstName, parsed.UserFirstName);
    EXPECT_EQ(door.Info().UserLastName, parsed.UserLastName);
    EXPECT_EQ(door.Info().PortText, parsed.PortText);
    EXPECT_EQ(door.Info().BaudText, parsed.BaudText);
    EXPECT_EQ(fc.RowText(25).substr(0, 8), "Jan Smit");
    // The window stops at row 24, which keeps page output off the status line.
    EXPECT_EQ(fc.console.WindowBottom(), 24);
    EXPECT_EQ(opener.link.sent, "");  // the status line is never sent
  }
}

TEST_F(CallerSessionTest, OnceAFileNamesCOM0NothingIsSentButEverythingIsDrawn) {
  UsePort("COM0");    // local session: LocalOnly
  UsePort("COM2");    // the second file names a port, LocalOnly stays
  ASSERT_TRUE(door_.LocalOnly());
  ASSERT_EQ(door_.PortNumber(), 2);
  Put("page.ans", "PAGE");

  door_.SendClearScreen();
  door_.SetColor(14, 1);
  door_.SendCursorPos(3, 4);
  door_.SendBoth("AB");
  door_.ShowPageFile(CountedString(Host("page.ans")));
  // Without the flush, an empty result could merely mean that bytes were still waiting to go out.
  door_.Link().Flush();

  EXPECT_EQ(Sent(), "");
  // Row 3, column 4 is index 3 of the row. The page file goes on where AB ended, so both land side
  // by side.
  EXPECT_EQ(fc_.RowText(3).substr(3, 6), "ABPAGE");
  // AttrAt takes the column first, unlike SendCursorPos, which takes the row. 0x1E is background 1
  // times 16 plus foreground 14.
  EXPECT_EQ(fc_.AttrAt(4, 3), 0x1E);
}

TEST_F(CallerSessionTest, AnExplicitLinkMakesTheSessionRemoteWhateverThePort) {
  const struct {
    const char* port;
    int port_number;
    const char* port_field;  // the status line from column 43
  } cases[] = {
      {"COM0", 1, "Com Port 0"}, {"", 1, "Com Port  "}, {"COM3", 3, "Com Port 3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.port);
    testing::DoorRig rig;
    auto& [fc, access, emulator, opener, door] = rig;
    // Has to come before the door information, which decides on local or remote and opens the link
    // as it is read.
    door.SetExplicitRemote(true);
    door.ReadDoorInfo(DoorInfoFile(c.port, "2400 BAUD,N,8,1"));
    EXPECT_FALSE(door.LocalOnly());
    EXPECT_EQ(door.PortNumber(), c.port_number);
    EXPECT_EQ(opener.opened_ports, std::vector<int>{c.port_number});
    // The status line shows the digit from the file and not the number in use: COM0 reads "Com
    // Port 0" although port 1 is opened.
    EXPECT_EQ(fc.RowText(25).substr(42, 10), c.port_field);
    EXPECT_EQ(fc.RowText(25).substr(59, 5), "2400 ");
    door.SendBoth("hi");
    door.Link().Flush();
    EXPECT_EQ(opener.link.sent, "hi");
  }
}

// A BBS that deleted the node's file, or wrote it where the configuration
// does not look: the explicit link still serves the caller, with the idle
// limit of every remote session.
// What the door's own last line starts with: light grey on black, on row
// 24 emptied for it.
constexpr const char* kGoodbyeStart = "\x1b[0;37;40m\x1b[24;1H\x1b[K";

TEST_F(CallerSessionTest, AnExplicitLinkServesTheCallerWhenTheDoorInformationIsMissing) {
  door_.SetIdleSeconds(3);
  door_.SetExplicitRemote(true, true);
  door_.ReadDoorInfo("C:\\BBS\\DORINFO1.DEF");
  // The sysop hears one beep of 1000 Hz and sees a notice on row 2; the exact match on the sent
  // bytes below shows that the caller gets neither.
  EXPECT_EQ(fc_.speaker.calls, (std::vector<std::string>{"on 1000", "off"}));
  EXPECT_EQ(fc_.RowText(2).substr(0, 2), "\xFE ");
  EXPECT_FALSE(door_.LocalOnly());
  EXPECT_EQ(door_.PortNumber(), 1);
  EXPECT_EQ(opener_.opened_ports, std::vector<int>{1});
  // No key is ever typed, so the read runs until the three idle seconds have passed and ends the
  // program, which EndOf catches.
  const std::optional<testing::ProgramEnded> ended =
      testing::EndOf(fc_.end, [this] { door_.ReadKeyEither(); });
  ASSERT_TRUE(ended.has_value());
  EXPECT_EQ(*ended, (testing::ProgramEnded{0, {"No key for 3 seconds: goodbye."}}));
  EXPECT_EQ(Sent(), std::string(kGoodbyeStart) + "No key for 3 seconds: goodbye.");
}

TEST_F(CallerSessionTest, TheStatusLineNamesTheNodeOfAStreamLinkAndTheSpeedWhole) {
  const std::string door32 = "2\r\n-1\r\n115200\r\nENiGMA\r\n1\r\nJan Smit\r\nJS\r\n20\r\n"
                             "45\r\n1\r\n3\r\n";
  const struct {
    const char* name;
    bool explicit_link, stream;
    const char* node;        // line 11
    const char* port_field;  // from column 43
  } cases[] = {
      {"stdio or fd", true, true, "3", "Node 3    "},
      {"stdio or fd without a node", true, true, "", "Node -    "},
      {"a serial device", true, false, "3", "Com Port  "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::DoorRig rig;
    rig.door.SetExplicitRemote(c.explicit_link, c.stream);
    std::string bytes = door32;
    bytes.replace(bytes.rfind("3\r\n"), 1, c.node);
    rig.door.UseDoorInfo(ParseDropFile(DropLayout::kDoor32, bytes));
    EXPECT_EQ(rig.fc.RowText(25).substr(42, 10), c.port_field);
    // Six digits fill columns 60 to 65, right up to the bar in column 66: the longest speed here
    // is neither cut nor allowed to overwrite it.
    EXPECT_EQ(rig.fc.RowText(25).substr(59, 7), "115200\xB3");
    EXPECT_EQ(rig.fc.RowText(25).substr(0, 9), "Jan Smit ");
  }
}

// The session ends only when three things meet: no sysop, no port and no explicit link. Any one of
// them being otherwise leaves somebody to serve.
TEST(CallerSessionNobodyTest, ASessionThatReachesNeitherCallerNorSysopEndsAtOnce) {
  const struct {
    const char* name;
    const char* port;  // DORINFO1.DEF line 4
    bool sysop_absent, explicit_link;
    bool ends;
  } cases[] = {
      {"local, headless", "COM0", true, false, true},
      {"no port, headless", "", true, false, true},
      {"local with the sysop's screen", "COM0", false, false, false},
      {"headless on a serial port", "COM1", true, false, false},
      {"headless with an explicit link", "COM0", true, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::DoorRig rig;
    rig.door.SetSysopAbsent(c.sysop_absent);
    rig.door.SetExplicitRemote(c.explicit_link, true);
    rig.door.UseDoorInfo(ParseDoorInfo(std::string("B\r\nS\r\nO\r\n") + c.port + "\r\n"));
    const std::optional<testing::ProgramEnded> ended =
        testing::EndOf(rig.fc.end, [&rig] { rig.door.EndIfNobodyIsServed(); });
    EXPECT_EQ(ended.has_value(), c.ends);
    if (ended) {
      // Code 1 marks a start that failed, while a goodbye at a limit ends with code 0.
      EXPECT_EQ(ended->code, 1);
      ASSERT_EQ(ended->lines.size(), 1u);
      EXPECT_NE(ended->lines[0].find("--local=none"), std::string::npos);
    }
  }
}

// Whichever limit comes first ends the session and picks the line. With 600 idle seconds and 2
// minutes left, 120000 ms comes before 600000; with 0 idle seconds there is no idle limit, and 3
// minutes give 180000 ms. Zero minutes left ends it without any wait.
TEST(CallerSessionLimitsTest, ARemoteSessionEndsWhenNoKeyComesOrTheTimeIsUp) {
  const std::string door32_com1 = "2\r\n5\r\n0\r\nBBS\r\n1\r\nJan Smit\r\n\r\n\r\n";
  const struct {
    const char* name;
    std::uint32_t idle_seconds;
    const char* minutes_left;  // DOOR32.SYS line 9
    std::uint64_t ends_at_ms;
    const char* line;
    const char* how;
  } cases[] = {
      {"idle", 5, "", 5000, "No key for 5 seconds: goodbye.", "idle"},
      {"idle before the time is up", 7, "20", 7000, "No key for 7 seconds: goodbye.", "idle"},
      {"time up before idle", 600, "2", 120000, "Your time is up.", "time up"},
      {"time up without idle", 0, "3", 180000, "Your time is up.", "time up"},
      {"no minutes left", 600, "0", 0, "Your time is up.", "time up"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::DoorRig rig;
    auto& [fc, access, emulator, opener, door] = rig;
    // The limits must count from the session's start and not from clock zero: five idle seconds
    // end at 6000 here.
    fc.clock.now_ms = 1000;  // any origin
    door.SetIdleSeconds(c.idle_seconds);
    door.UseDoorInfo(ParseDropFile(DropLayout::kDoor32,
                                   door32_com1 + c.minutes_left + "\r\n\r\n3\r\n"));
    // A page that filled the window and left black on black, the cursor
    // where the menu leaves it.
    door.SetColor(0, 0);
    door.SendBoth("TOP");
    door.SendCursorPos(24, 1);
    door.SendBoth("row 24 of the page");
    door.SendCursorPos(24, 1);
    // Drops the page's own bytes so that the comparison below holds the goodbye alone.
    opener.link.sent.clear();
    const std::optional<testing::ProgramEnded> ended =
        testing::EndOf(fc.end, [&rig] { rig.door.ReadKeyEither(); });
    ASSERT_TRUE(ended.has_value());
    EXPECT_EQ(*ended, (testing::ProgramEnded{0, {c.line}}));
    EXPECT_EQ(fc.end.How(), c.how);
    EXPECT_EQ(fc.clock.now_ms, 1000 + c.ends_at_ms);
    EXPECT_EQ(opener.link.sent, std::string(kGoodbyeStart) + c.line);
    // On the mirror too: light grey on black, alone on row 24, the page
    // not scrolled.
    EXPECT_EQ(fc.RowText(1).substr(0, 3), "TOP");
    // The old text is 18 characters and "Your time is up." 16, so without the erase its last two
    // would still show.
    EXPECT_EQ(fc.RowText(24), std::string(c.line) + std::string(80 - std::strlen(c.line), ' '));
    EXPECT_EQ(fc.AttrAt(1, 24), 0x07);
    // The far end of the row proves the order: the colour is set before the erase, which fills the
    // row with it. The other way round, the blanks would keep the page's black on black.
    EXPECT_EQ(fc.AttrAt(80, 24), 0x07);
  }
}

TEST(CallerSessionLimitsTest, AKeyBeforeTheLimitIsAKeyAndALocalSessionHasNoLimit) {
  testing::DoorRig rig;
  auto& [fc, access, emulator, opener, door] = rig;
  door.SetIdleSeconds(5);
  door.UseDoorInfo(ParseDoorInfo("B\r\nS\r\nO\r\nCOM1\r\n0\r\n0\r\nA\r\nB\r\n"));
  opener.link.Type("C");
  EXPECT_EQ(door.ReadKeyEither(), 'C');
  // The waiting key is returned before any sleep, so the fake clock has not moved.
  EXPECT_EQ(fc.clock.now_ms, 0u);

  testing::DoorRig local;
  local.door.SetIdleSeconds(5);
  local.door.UseDoorInfo(ParseDoorInfo("B\r\nS\r\nO\r\nCOM0\r\n0\r\n0\r\nA\r\nB\r\n"));
  local.fc.keyboard.Type("x");
  EXPECT_EQ(local.door.ReadKeyEither(), 'x');
  EXPECT_TRUE(local.fc.clock.sleeps.empty());
}

// No door information is read here, so the port is still 0. The caller's byte stays in the fake
// link's input, and the key that is read comes from the sysop's keyboard.
TEST_F(CallerSessionTest, PortZeroNeverOpensALinkNorSeesCallerBytes) {
  opener_.link.Type("C");
  fc_.keyboard.Type("x");
  door_.SendBoth("hello");
  EXPECT_FALSE(door_.Link().RemoteCharReady());
  EXPECT_EQ(door_.ReadKeyEither(), 'x');
  EXPECT_TRUE(opener_.opened_ports.empty());
  EXPECT_EQ(opener_.link.input.size(), 1u);
  EXPECT_EQ(fc_.RowText(1).substr(0, 5), "hello");
}

TEST_F(CallerSessionTest, ALaterFileWithAnotherPortOpensANewLinkAfterFlushingTheOld) {
  UsePort("COM1");
  door_.SendBoth("one");
  UsePort("COM3");
  // Nothing in the test flushes, so the three bytes of "one" went out because the second file
  // changed the port.
  EXPECT_EQ(opener_.link.flushed, 3u);
  door_.SendBoth("two");
  opener_.link.Type("k");
  EXPECT_EQ(door_.ReadKeyEither(), 'k');
  EXPECT_EQ(opener_.opened_ports, (std::vector<int>{1, 3}));
  EXPECT_EQ(Sent(), "onetwo");
}

TEST_F(CallerSessionTest, MissingDoorInformationChangesNothingButTellsTheSysop) {
  UsePort("COM2");
  // Copies taken before the failed read, to compare with afterwards.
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
  // Still one entry: the failed read did not open the port a second time.
  EXPECT_EQ(opener_.opened_ports, (std::vector<int>{2}));
}

TEST_F(CallerSessionTest, EveryConsoleWaitFlushesTheLink) {
  UsePort("COM1");
  door_.SendBoth("abc");
  // The pause is asked of the console and not of the session, so the flush has to come from the
  // console's own wait. Otherwise the caller would see the text only after the pause.
  fc_.console.PauseMs(5);
  EXPECT_EQ(opener_.link.flushed, Sent().size());
}

}  // namespace
}  // namespace mivo
