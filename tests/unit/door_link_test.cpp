// The door link on fakes: the caller's link records bytes, the console is in
// memory, and the real emulator draws the local side.
#include "doorlink/door_link.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "emulator/emulator.h"
#include "emulator/screen_access.h"
#include "support/fake_link.h"
#include "support/fakes.h"

namespace mivo {
namespace {

namespace fs = std::filesystem;
using testing::FakeConsole;
using testing::FakeLinkOpener;

// The emulator starts in cyan on black, so the erased status row is cyan on cyan.
constexpr std::uint8_t kStatusBlank = 0x33;
constexpr std::uint8_t kStatusFrame = 0x30;  // black on cyan
constexpr std::uint8_t kStatusText = 0x3F;   // white on cyan

class DoorLinkTest : public ::testing::Test {
 protected:
  DoorLinkTest() {
    std::random_device rd;
    dir_ = fs::temp_directory_path() / ("mivo_door_link_" + std::to_string(rd()));
    fs::create_directories(dir_);
    emulator_.EmulatorReset();
  }
  ~DoorLinkTest() override { fs::remove_all(dir_); }

  CountedString WriteFile(const std::string& name, const std::string& bytes) {
    const fs::path p = dir_ / name;
    std::ofstream(p, std::ios::binary) << bytes;
    return CountedString(std::string_view(p.string()));
  }
  // A door information file; lines 4, 5, 7 and 8 as given.
  CountedString DoorInfoFile(const std::string& port, const std::string& speed,
                           const std::string& first = "Jan", const std::string& last = "Smit") {
    return WriteFile("DORINFO1.DEF", "Mivo BBS\r\nSys\r\nOp\r\n" + port + "\r\n" + speed +
                                         "\r\n0\r\n" + first + "\r\n" + last +
                                         "\r\nUtrecht\r\n1\r\n100\r\n60\r\n");
  }
  void UsePort(const std::string& port_line) {
    door_.ReadDoorInfo(DoorInfoFile(port_line, "2400 BAUD,N,8,1"));
  }
  std::string Row25() const { return fc_.RowText(25); }
  std::string Sent() const { return opener_.link.sent; }

  fs::path dir_;
  FakeConsole fc_;
  ScreenAccess access_{fc_.console};
  Emulator emulator_{fc_.console, access_, nullptr};
  FakeLinkOpener opener_;
  DoorLink door_{fc_.console, emulator_, opener_.Opener()};
};

// --- Colour sequences ---

struct ColourCase {
  std::uint8_t fg, bg;
  const char* sequence;
};

TEST_F(DoorLinkTest, SetColorSendsTheExactSequence) {
  const ColourCase cases[] = {
      {15, 0, "\x1b[0;1;37;40m"},   {11, 1, "\x1b[0;1;36;44m"},  {0, 0, "\x1b[0;30;40m"},
      {3, 0, "\x1b[0;36;40m"},      {14, 9, "\x1b[0;1;5;33;44m"}, {7, 0, "\x1b[0;37;40m"},
      {15, 15, "\x1b[0;1;5;37;47m"}, {25, 0, "\x1b[0;1;34;40m"},  {25, 200, "\x1b[0;1;5;34;40m"},
      {4, 6, "\x1b[0;31;43m"},
  };
  UsePort("COM1");
  for (const ColourCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.fg) + "," + std::to_string(c.bg));
    EXPECT_EQ(DoorLink::ColourSequence(c.fg, c.bg), c.sequence);
    opener_.link.sent.clear();
    door_.SetColor(c.fg, c.bg);
    EXPECT_EQ(Sent(), c.sequence);
  }
}

TEST_F(DoorLinkTest, AnsiColourDigitSwapsRedAndBlue) {
  const char* digits = "04261537";
  for (int colour = 0; colour < 256; ++colour)
    EXPECT_EQ(DoorLink::AnsiColourDigit(static_cast<std::uint8_t>(colour)),
              std::string(1, digits[colour % 8]))
        << colour;
}

TEST_F(DoorLinkTest, SetColorAlsoColoursTheLocalScreen) {
  UsePort("COM1");
  door_.SetColor(14, 1);
  EXPECT_EQ(emulator_.EmulatorAttr(), 0x1E);
}

// --- Cursor and clear ---

TEST_F(DoorLinkTest, CursorAndClearSequences) {
  struct {
    std::int16_t row, column;
    const char* sequence;
  } const cases[] = {
      {24, 1, "\x1b[24;1H"}, {1, 5, "\x1b[1;5H"}, {-3, 0, "\x1b[-3;0H"}, {300, 1000, "\x1b[300;1000H"}};
  UsePort("COM1");
  for (const auto& c : cases) {
    opener_.link.sent.clear();
    door_.SendCursorPos(c.row, c.column);
    EXPECT_EQ(Sent(), c.sequence);
  }
  opener_.link.sent.clear();
  door_.SendClearScreen();
  EXPECT_EQ(Sent(), std::string("\x1b\x5b\x32\x4a"));
}

TEST_F(DoorLinkTest, CursorPositionMovesTheLocalCursorInTheWindow) {
  door_.StartDoorLink();
  UsePort("COM1");
  door_.SendCursorPos(5, 10);
  EXPECT_EQ(fc_.console.CursorColumn(), 10);
  EXPECT_EQ(fc_.console.CursorRow(), 5);
}

// --- LocalOnly and port 0 ---

TEST_F(DoorLinkTest, LocalOnlySendsNothingButDrawsEverything) {
  door_.StartDoorLink();
  UsePort("COM0");    // local session: LocalOnly
  UsePort("COM2");    // the second file names a port, LocalOnly stays
  ASSERT_TRUE(door_.LocalOnly());
  ASSERT_EQ(door_.PortNumber(), 2);
  const CountedString page = WriteFile("page.ans", "PAGE");

  door_.SendClearScreen();
  door_.SetColor(14, 1);
  door_.SendCursorPos(3, 4);
  door_.SendBoth("AB");
  door_.SendRemoteOnly("remote");
  door_.ShowPageFile(page);
  door_.Flush();

  EXPECT_EQ(Sent(), "");
  EXPECT_EQ(fc_.RowText(3).substr(3, 6), "ABPAGE");
  EXPECT_EQ(fc_.AttrAt(4, 3), 0x1E);
}

TEST_F(DoorLinkTest, PortZeroNeverOpensALinkNorSeesCallerBytes) {
  opener_.link.Type("C");
  fc_.keyboard.Type("x");
  door_.SendBoth("hello");
  EXPECT_FALSE(door_.RemoteCharReady());
  EXPECT_EQ(door_.ReadKeyEither(), 'x');
  EXPECT_TRUE(opener_.opened_ports.empty());
  EXPECT_EQ(opener_.link.input.size(), 1u);
  EXPECT_EQ(fc_.RowText(1).substr(0, 5), "hello");
}

TEST_F(DoorLinkTest, SendBothOfEmptyTextDoesNothing) {
  UsePort("COM1");
  const std::vector<CellWord> before = fc_.console.GetScreen().Cells();
  const int column = fc_.console.CursorColumn(), row = fc_.console.CursorRow();
  door_.SendBoth("");
  door_.SendRemoteOnly("");
  door_.ShowLocalOnly("");
  EXPECT_EQ(Sent(), "");
  EXPECT_EQ(fc_.console.GetScreen().Cells(), before);
  EXPECT_EQ(fc_.console.CursorColumn(), column);
  EXPECT_EQ(fc_.console.CursorRow(), row);
}

TEST_F(DoorLinkTest, SendRemoteOnlyAndShowLocalOnlyKeepToTheirSide) {
  UsePort("COM1");
  door_.SendRemoteOnly("to caller");
  EXPECT_EQ(Sent(), "to caller");
  EXPECT_EQ(fc_.RowText(1).substr(0, 9), std::string(9, ' '));
  door_.ShowLocalOnly("local");
  EXPECT_EQ(Sent(), "to caller");
  EXPECT_EQ(fc_.RowText(1).substr(0, 5), "local");
}

// --- Flushing and opening the link ---

TEST_F(DoorLinkTest, EveryConsoleWaitFlushesTheLink) {
  UsePort("COM1");
  door_.SendBoth("abc");
  const int before = opener_.link.flushes;
  fc_.console.PauseMs(5);
  EXPECT_GT(opener_.link.flushes, before);
  EXPECT_EQ(opener_.link.flushed, Sent().size());
}

TEST_F(DoorLinkTest, AClosedDoorLinkFlushesAndLeavesLaterWaitsAlone) {
  FakeLinkOpener opener;
  {
    DoorLink door(fc_.console, emulator_, opener.Opener());
    door.ReadDoorInfo(DoorInfoFile("COM1", "2400"));
    door.SendBoth("bye");
  }
  EXPECT_EQ(opener.link.flushed, 3u);
  const int flushes = opener.link.flushes;
  fc_.console.PauseMs(1);  // its wait hook must not reach the destroyed link
  EXPECT_EQ(opener.link.flushes, flushes);
}

TEST_F(DoorLinkTest, ANewPortOpensANewLinkAfterFlushingTheOld) {
  UsePort("COM1");
  door_.SendBoth("one");
  UsePort("COM3");
  EXPECT_EQ(opener_.link.flushed, 3u);
  door_.SendBoth("two");
  EXPECT_EQ(opener_.opened_ports, (std::vector<int>{1, 3}));
  EXPECT_EQ(Sent(), "onetwo");
}

TEST_F(DoorLinkTest, ALinkThatCannotBeOpenedEndsTheDoor) {
  opener_.fail_with = "Cannot open the caller's link /dev/ttyS0: No such file or directory";
  const CountedString info = DoorInfoFile("COM1", "2400");
  EXPECT_EXIT(door_.ReadDoorInfo(info), ::testing::ExitedWithCode(1),
              "Cannot open the caller's link /dev/ttyS0: No such file");
}

// --- Page files ---

TEST_F(DoorLinkTest, PageStopsBeforeTheFirstEndOfFileByte) {
  std::string bytes;
  for (int i = 0; i < 300; ++i) bytes.push_back(static_cast<char>('a' + i % 26));
  bytes[200] = '\x1a';
  UsePort("COM1");
  door_.ShowPageFile(WriteFile("MVO1.Ans", bytes));
  EXPECT_EQ(Sent(), bytes.substr(0, 200));
  EXPECT_EQ(fc_.RowText(1), bytes.substr(0, 80));
  EXPECT_EQ(fc_.RowText(3).substr(0, 40), bytes.substr(160, 40));
  EXPECT_EQ(fc_.RowText(3).substr(40), std::string(40, ' '));
}

TEST_F(DoorLinkTest, PageBytesGoOutUnchanged) {
  const struct {
    const char* name;
    std::string bytes;
    std::string sent;
  } cases[] = {
      {"empty", "", ""},
      {"trailing mark", "abc\r\n\x1a", "abc\r\n"},
      {"bare line feeds", "one\ntwo\n", "one\ntwo\n"},
      {"every other byte", std::string("\x00\x1b[1m\xff\r\x07", 8), std::string("\x00\x1b[1m\xff\r\x07", 8)},
  };
  UsePort("COM1");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    opener_.link.sent.clear();
    door_.ShowPageFile(WriteFile("page.ans", c.bytes));
    EXPECT_EQ(Sent(), c.sent);
  }
}

TEST_F(DoorLinkTest, PageThatCannotBeOpenedShowsNothing) {
  fs::create_directories(dir_ / "MVO2.Ans");
  UsePort("COM1");
  const std::vector<CellWord> before = fc_.console.GetScreen().Cells();
  for (const std::string& path :
       {(dir_ / "MVO9.Ans").string(), (dir_ / "MVO2.Ans").string(), std::string()}) {
    SCOPED_TRACE(path);
    door_.ShowPageFile(CountedString(std::string_view(path)));
    EXPECT_EQ(Sent(), "");
    EXPECT_EQ(fc_.console.GetScreen().Cells(), before);
  }
}

// --- Keys ---

TEST_F(DoorLinkTest, CallerKeys) {
  const struct {
    const char* name;
    std::string input;
    std::vector<KeyCode> keys;
  } cases[] = {
      {"plain", "CD\r", {67, 68, 13}},
      {"arrows", "\x1b[A\x1b[B\x1b[C\x1b[D", {328, 336, 333, 331}},
      {"lone escape", "\x1b", {27}},
      {"escape then other byte", "\x1bXq", {kKeyOtherSequence, 'q'}},
      {"unknown final byte", "\x1b[Zq", {kKeyOtherSequence, 'q'}},
      {"two escapes", "\x1b\x1b", {kKeyOtherSequence}},
      {"high byte", "\xe1", {0xE1}},
  };
  UsePort("COM1");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    opener_.link.Type(c.input);
    for (KeyCode expected : c.keys) EXPECT_EQ(door_.ReadKeyEither(), expected);
    EXPECT_TRUE(opener_.link.input.empty());
  }
}

TEST_F(DoorLinkTest, FinalByteOfAnArrowIsWaitedForWithTheLinkFlushed) {
  UsePort("COM1");
  door_.SendBoth("menu");
  opener_.link.Type("\x1b[");
  opener_.link.on_block = [this] { opener_.link.Type("C"); };
  EXPECT_EQ(door_.ReadKeyEither(), kKeyRight);
  EXPECT_EQ(opener_.link.blocked_reads, 1);
  EXPECT_EQ(opener_.link.unflushed_at_block, (std::vector<std::size_t>{0}));
}

TEST_F(DoorLinkTest, SysopKeys) {
  fc_.keyboard.TypeExtended(59);  // F1
  fc_.keyboard.TypeExtended(77);  // Right
  fc_.keyboard.Type("n");
  EXPECT_EQ(door_.ReadKeyEither(), 315);
  EXPECT_EQ(door_.ReadKeyEither(), kKeyRight);
  EXPECT_EQ(door_.ReadKeyEither(), 'n');
}

TEST_F(DoorLinkTest, CallerKeyOfTheSamePassIsKeptForTheNextCall) {
  UsePort("COM1");
  opener_.link.Type("\x1b[C");
  fc_.keyboard.TypeExtended(59);
  EXPECT_EQ(door_.ReadKeyEither(), 315);
  EXPECT_EQ(door_.ReadKeyEither(), kKeyRight);
  opener_.link.Type("C");
  fc_.keyboard.Type("D");
  EXPECT_EQ(door_.ReadKeyEither(), 'D');
  EXPECT_EQ(door_.ReadKeyEither(), 'C');
  EXPECT_TRUE(opener_.link.input.empty());
  EXPECT_TRUE(fc_.keyboard.keys.empty());
}

// --- Status line and door information ---

std::string StatusFrame() {
  std::string row(80, ' ');
  for (int column : {38, 51, 58, 66}) row[column - 1] = '\xB3';
  row.replace(67, 9, "Mivo  1.0");
  return row;
}

TEST_F(DoorLinkTest, StartDoorLinkDrawsTheFrameAndNarrowsTheWindow) {
  fc_.console.GetScreen().SetCell(5, 5, MakeCell('X', 0x4E));
  door_.StartDoorLink();
  EXPECT_EQ(Row25(), StatusFrame());
  for (int column = 1; column <= 80; ++column) {
    const bool label = column >= 68 && column <= 76;
    const bool frame = column == 38 || column == 51 || column == 58 || column == 66;
    EXPECT_EQ(fc_.AttrAt(column, 25), label ? kStatusText : frame ? kStatusFrame : kStatusBlank)
        << column;
  }
  EXPECT_EQ(fc_.CharAt(5, 5), ' ');
  EXPECT_EQ(fc_.console.WindowTop(), 1);
  EXPECT_EQ(fc_.console.WindowBottom(), 24);
  EXPECT_EQ(fc_.console.CursorColumn(), 1);
  EXPECT_EQ(fc_.console.CursorRow(), 1);
  EXPECT_EQ(fc_.console.text_attr, 0x0F);
  EXPECT_FALSE(door_.LocalOnly());
}

TEST_F(DoorLinkTest, DoorInformationCases) {
  const struct {
    const char *port, *speed;
    int port_number;
    bool local_only;
    const char *port_text, *baud_text, *speed_shown;
  } cases[] = {
      {"COM1", "2400 BAUD,N,8,1", 1, false, "1", "2400", "2400"},
      {"COM0", "2400 BAUD,N,8,1", 0, true, "0", "2400", "Local"},
      {"COM10", "9600", 1, false, "1", "9600", "9600"},
      {"COM", "14400 BAUD", 0, false, "", "14400", "14400"},
      {"COMX", "38400 BAUD", 0, false, "X", "38400", "38400"},
      {"COM2", "115200 BAUD", 2, false, "2", "11520", "11520"},
      {"COM3", " 2400 BAUD", 3, false, "3", "", ""},
      {"", "", 0, false, "", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.port) + " / " + c.speed);
    testing::DoorRig rig;
    auto& [fc, access, emulator, opener, door] = rig;
    door.ReadDoorInfo(DoorInfoFile(c.port, c.speed));

    EXPECT_EQ(door.PortNumber(), c.port_number);
    EXPECT_EQ(door.LocalOnly(), c.local_only);
    EXPECT_EQ(door.Info().PortText, c.port_text);
    EXPECT_EQ(door.Info().BaudText, c.baud_text);
    EXPECT_EQ(door.Info().UserFirstName, "Jan");
    EXPECT_EQ(door.Info().UserLastName, "Smit");
    EXPECT_EQ(opener.opened_ports,
              c.port_number ? std::vector<int>{c.port_number} : std::vector<int>{});

    std::string row = StatusFrame();
    row.replace(0, 8, "Jan Smit");
    row.replace(42, 9 + std::string(c.port_text).size(), std::string("Com Port ") + c.port_text);
    row.replace(59, std::string(c.speed_shown).size(), c.speed_shown);
    EXPECT_EQ(fc.RowText(25), row);
    EXPECT_EQ(fc.AttrAt(1, 25), kStatusText);
    EXPECT_EQ(fc.AttrAt(43, 25), kStatusText);
    EXPECT_EQ(fc.AttrAt(51, 25), kStatusText);  // "Com Port " covers that separator
    EXPECT_EQ(fc.AttrAt(58, 25), kStatusFrame);
    EXPECT_EQ(fc.AttrAt(60, 25), std::string(c.speed_shown).empty() ? kStatusBlank : kStatusText);

    EXPECT_EQ(fc.console.WindowBottom(), 24);
    EXPECT_EQ(fc.console.CursorColumn(), 1);
    EXPECT_EQ(fc.console.CursorRow(), 1);
    EXPECT_EQ(fc.console.text_attr, 0x0F);
  }
}

TEST_F(DoorLinkTest, ShortFileReadsMissingLinesAsEmpty) {
  door_.StartDoorLink();
  door_.ReadDoorInfo(WriteFile("short.def", "BBS\r\nA\r\nB\r\nCOM4\r\n"));
  EXPECT_EQ(door_.PortNumber(), 4);
  EXPECT_EQ(door_.Info().BaudText, "");
  EXPECT_EQ(door_.Info().UserFirstName, "");
  // Empty names: a single blank at column 1.
  EXPECT_EQ(Row25().substr(0, 2), "  ");
  EXPECT_EQ(fc_.AttrAt(1, 25), kStatusText);
  EXPECT_EQ(fc_.AttrAt(2, 25), kStatusBlank);
}

TEST_F(DoorLinkTest, LaterDoorInformationDrawsOverTheEarlierWithoutErasing) {
  door_.StartDoorLink();
  door_.ReadDoorInfo(DoorInfoFile("COM0", "2400", "Johannes", "Vermeulen"));
  door_.ReadDoorInfo(DoorInfoFile("COM1", "300", "Jo", "Li"));
  EXPECT_TRUE(door_.LocalOnly());
  EXPECT_EQ(door_.PortNumber(), 1);
  EXPECT_EQ(Row25().substr(0, 18), "Jo Lines Vermeulen");
  EXPECT_EQ(Row25().substr(59, 5), "300al");
}

TEST_F(DoorLinkTest, NameReachingColumn80ScrollsTheStatusRow) {
  door_.StartDoorLink();
  door_.ReadDoorInfo(DoorInfoFile("COM1", "2400", std::string(40, 'F'), std::string(40, 'L')));
  std::string row(80, ' ');
  row[0] = 'L';  // the 81st byte of the name, after the scroll
  row.replace(42, 10, "Com Port 1");
  row.replace(59, 4, "2400");
  EXPECT_EQ(Row25(), row);
  for (int column = 1; column <= 80; ++column)
    EXPECT_EQ(fc_.AttrAt(column, 25) & 0x70, 0x30) << column;
  EXPECT_EQ(fc_.console.WindowBottom(), 24);
}

TEST_F(DoorLinkTest, MissingDoorInformationBeepsAndSaysSoLocally) {
  door_.StartDoorLink();
  UsePort("COM2");
  const DoorInfo info = door_.Info();
  const std::string row25 = Row25();
  opener_.link.sent.clear();
  fc_.console.text_attr = 0x0F;

  door_.ReadDoorInfo("C:\\BBS\\DORINFO1.DEF");

  EXPECT_EQ(fc_.speaker.calls, (std::vector<std::string>{"on 1000", "off"}));
  EXPECT_EQ(fc_.speaker.timeline,
            (std::vector<testing::RecordingSpeaker::Event>{{1000, 1000}}));
  EXPECT_EQ(fc_.clock.sleeps, (std::vector<std::uint32_t>{1000}));
  const std::string message = "\xFE C:\\BBS\\DORINFO1.DEFdorinfo1.def niet gevonden !!";
  EXPECT_EQ(fc_.RowText(2).substr(0, message.size()), message);
  EXPECT_EQ(fc_.AttrAt(1, 2), 0x0C);
  EXPECT_EQ(fc_.console.CursorRow(), 3);
  EXPECT_EQ(fc_.console.CursorColumn(), 1);
  EXPECT_EQ(fc_.console.text_attr, 0x07);
  EXPECT_EQ(Row25(), row25);
  EXPECT_EQ(door_.Info().PortText, info.PortText);
  EXPECT_EQ(door_.Info().UserFirstName, info.UserFirstName);
  EXPECT_EQ(door_.PortNumber(), 2);
  EXPECT_FALSE(door_.LocalOnly());
  EXPECT_EQ(Sent(), "");
  EXPECT_EQ(opener_.opened_ports, (std::vector<int>{2}));
}


// While a music string plays the caller has been sent the page up to the
// string's end and nothing after it; the local screen ends as it would byte
// by byte.
TEST_F(DoorLinkTest, MusicInAPageHoldsBackWhatFollowsIt) {
  struct Sink : MusicSink {
    void PlayMusic(const CountedString& text) override {
      played.push_back(text.str());
      sent_when_played.push_back(link->sent.size());
    }
    testing::FakeLink* link = nullptr;
    std::vector<std::string> played;
    std::vector<std::size_t> sent_when_played;
  } sink;
  FakeConsole fc;
  ScreenAccess access(fc.console);
  Emulator emulator(fc.console, access, &sink);
  emulator.EmulatorReset();
  FakeLinkOpener opener;
  DoorLink door(fc.console, emulator, opener.Opener());
  door.ReadDoorInfo(DoorInfoFile("COM1", "2400 BAUD"));
  sink.link = &opener.link;
  const std::size_t before = opener.link.sent.size();

  const std::string head = "\x1b[1MMore\x1b[2J" + std::string(9000, 'M') + "\x1b[31mX";
  const std::string music = "\x1b[MT120cde\rfg";
  const std::string tail = "\x0e" "After\x1b[0;33mM\x1b[Mab";
  door.ShowPageFile(WriteFile("MVO1.Ans", head + music + tail + "\x1a trailer"));

  EXPECT_EQ(opener.link.sent.substr(before), head + music + tail);
  // "ab" waits for its end byte, which a later page may bring.
  ASSERT_EQ(sink.played, (std::vector<std::string>{"T120CDE", "FG"}));
  EXPECT_TRUE(emulator.InMusic());
  // "FG" ends at the ^N, the last byte the caller has by then.
  EXPECT_EQ(sink.sent_when_played[0], before + head.size() + 11);
  EXPECT_EQ(sink.sent_when_played[1], before + head.size() + music.size() + 1);

  // The same bytes one at a time give the same screen.
  FakeConsole fc2;
  ScreenAccess access2(fc2.console);
  Emulator one_by_one(fc2.console, access2, nullptr);
  one_by_one.EmulatorReset();
  fc2.console.SetWindow(1, 1, 80, 24);
  FakeLinkOpener opener2;
  DoorLink door2(fc2.console, one_by_one, opener2.Opener());
  door2.ReadDoorInfo(DoorInfoFile("COM1", "2400 BAUD"));
  for (char c : head + music + tail) one_by_one.EmulatorPutChar(static_cast<std::uint8_t>(c));
  EXPECT_EQ(fc.console.GetScreen().Cells(), fc2.console.GetScreen().Cells());
}

}  // namespace
}  // namespace mivo
