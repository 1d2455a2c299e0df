// The door's main program on fakes: a recording link, the fake console, and
// real files in a temporary directory. Sent bytes are compared in full.
#include "viewer/viewer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "dos/dos.h"
#include "emulator/emulator.h"
#include "emulator/screen_access.h"
#include "support/fake_link.h"
#include "support/fakes.h"
#include "support/temp_dir_fixtures.h"

namespace mivo {
namespace {

namespace fs = std::filesystem;

// --- Expected bytes, as the caller receives them ---

// The colour sequences the door sends (foreground on background).
const std::string kBlackOnBlack = "\x1b[0;30;40m";
const std::string kCyanOnBlack = "\x1b[0;36;40m";
const std::string kWhiteOnBlack = "\x1b[0;1;37;40m";
const std::string kHighlight = "\x1b[0;1;36;44m";  // light cyan on blue

std::string Pos(int row, int column) {
  return "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H";
}
const std::string kClear = "\x1b[2J";
const std::string kPassStart = kBlackOnBlack + Pos(24, 1);
const std::string kMenuBar = kWhiteOnBlack + Pos(23, 10) + "[ Next ]    [ Prev ]    [ Exit ]";

std::string Highlight(int choice) {
  static const char* const kTexts[] = {"", " Next ", " Prev ", " Exit "};
  static const int kColumns[] = {0, 11, 23, 35};
  std::string s = kHighlight;
  if (choice >= 1 && choice <= 3) s += Pos(23, kColumns[choice]) + kTexts[choice];
  return s + kWhiteOnBlack;
}
std::string PageLine(int page, int count) {
  return kWhiteOnBlack + "Page (" + std::to_string(page) + ") of (" + std::to_string(count) + ")";
}
// The closing screens' row 2: each character of the title in light cyan,
// grey, yellow, then each of the credit in dark grey, grey, white, grey.
const std::string kTitleAndCredit =
    "\x1b[0;1;36;40m\x1b[2;2HM\x1b[0;37;40m\x1b[2;2HM\x1b[0;1;33;40m\x1b[2;2HM"
    "\x1b[0;1;36;40m\x1b[2;3Hi\x1b[0;37;40m\x1b[2;3Hi\x1b[0;1;33;40m\x1b[2;3Hi"
    "\x1b[0;1;36;40m\x1b[2;4Hv\x1b[0;37;40m\x1b[2;4Hv\x1b[0;1;33;40m\x1b[2;4Hv"
    "\x1b[0;1;36;40m\x1b[2;5Ho\x1b[0;37;40m\x1b[2;5Ho\x1b[0;1;33;40m\x1b[2;5Ho"
    "\x1b[0;1;36;40m\x1b[2;6H-\x1b[0;37;40m\x1b[2;6H-\x1b[0;1;33;40m\x1b[2;6H-"
    "\x1b[0;1;36;40m\x1b[2;7HN\x1b[0;37;40m\x1b[2;7HN\x1b[0;1;33;40m\x1b[2;7HN"
    "\x1b[0;1;36;40m\x1b[2;8He\x1b[0;37;40m\x1b[2;8He\x1b[0;1;33;40m\x1b[2;8He"
    "\x1b[0;1;36;40m\x1b[2;9Hw\x1b[0;37;40m\x1b[2;9Hw\x1b[0;1;33;40m\x1b[2;9Hw"
    "\x1b[0;1;36;40m\x1b[2;10Hs\x1b[0;37;40m\x1b[2;10Hs\x1b[0;1;33;40m\x1b[2;10Hs"
    "\x1b[0;1;36;40m\x1b[2;11H \x1b[0;37;40m\x1b[2;11H \x1b[0;1;33;40m\x1b[2;11H "
    "\x1b[0;1;36;40m\x1b[2;12Hv\x1b[0;37;40m\x1b[2;12Hv\x1b[0;1;33;40m\x1b[2;12Hv"
    "\x1b[0;1;36;40m\x1b[2;13H1\x1b[0;37;40m\x1b[2;13H1\x1b[0;1;33;40m\x1b[2;13H1"
    "\x1b[0;1;36;40m\x1b[2;14H.\x1b[0;37;40m\x1b[2;14H.\x1b[0;1;33;40m\x1b[2;14H."
    "\x1b[0;1;36;40m\x1b[2;15H2\x1b[0;37;40m\x1b[2;15H2\x1b[0;1;33;40m\x1b[2;15H2"
    "\x1b[0;1;36;40m\x1b[2;16H\xE1"
    "\x1b[0;37;40m\x1b[2;16H\xE1"
    "\x1b[0;1;33;40m\x1b[2;16H\xE1"
    "\x1b[0;1;36;40m\x1b[2;17H2\x1b[0;37;40m\x1b[2;17H2\x1b[0;1;33;40m\x1b[2;17H2"
    "\x1b[0;1;30;40m\x1b[2;19Hb\x1b[0;37;40m\x1b[2;19Hb"
    "\x1b[0;1;37;40m\x1b[2;19Hb\x1b[0;37;40m\x1b[2;19Hb"
    "\x1b[0;1;30;40m\x1b[2;20Hy\x1b[0;37;40m\x1b[2;20Hy"
    "\x1b[0;1;37;40m\x1b[2;20Hy\x1b[0;37;40m\x1b[2;20Hy"
    "\x1b[0;1;30;40m\x1b[2;21H \x1b[0;37;40m\x1b[2;21H "
    "\x1b[0;1;37;40m\x1b[2;21H \x1b[0;37;40m\x1b[2;21H "
    "\x1b[0;1;30;40m\x1b[2;22HM\x1b[0;37;40m\x1b[2;22HM"
    "\x1b[0;1;37;40m\x1b[2;22HM\x1b[0;37;40m\x1b[2;22HM"
    "\x1b[0;1;30;40m\x1b[2;23Hi\x1b[0;37;40m\x1b[2;23Hi"
    "\x1b[0;1;37;40m\x1b[2;23Hi\x1b[0;37;40m\x1b[2;23Hi"
    "\x1b[0;1;30;40m\x1b[2;24Hv\x1b[0;37;40m\x1b[2;24Hv"
    "\x1b[0;1;37;40m\x1b[2;24Hv\x1b[0;37;40m\x1b[2;24Hv"
    "\x1b[0;1;30;40m\x1b[2;25Ho\x1b[0;37;40m\x1b[2;25Ho"
    "\x1b[0;1;37;40m\x1b[2;25Ho\x1b[0;37;40m\x1b[2;25Ho"
    "\x1b[0;1;30;40m\x1b[2;26H-\x1b[0;37;40m\x1b[2;26H-"
    "\x1b[0;1;37;40m\x1b[2;26H-\x1b[0;37;40m\x1b[2;26H-"
    "\x1b[0;1;30;40m\x1b[2;27HP\x1b[0;37;40m\x1b[2;27HP"
    "\x1b[0;1;37;40m\x1b[2;27HP\x1b[0;37;40m\x1b[2;27HP"
    "\x1b[0;1;30;40m\x1b[2;28Hr\x1b[0;37;40m\x1b[2;28Hr"
    "\x1b[0;1;37;40m\x1b[2;28Hr\x1b[0;37;40m\x1b[2;28Hr"
    "\x1b[0;1;30;40m\x1b[2;29Ho\x1b[0;37;40m\x1b[2;29Ho"
    "\x1b[0;1;37;40m\x1b[2;29Ho\x1b[0;37;40m\x1b[2;29Ho"
    "\x1b[0;1;30;40m\x1b[2;30Hd\x1b[0;37;40m\x1b[2;30Hd"
    "\x1b[0;1;37;40m\x1b[2;30Hd\x1b[0;37;40m\x1b[2;30Hd"
    "\x1b[0;1;30;40m\x1b[2;31Hu\x1b[0;37;40m\x1b[2;31Hu"
    "\x1b[0;1;37;40m\x1b[2;31Hu\x1b[0;37;40m\x1b[2;31Hu"
    "\x1b[0;1;30;40m\x1b[2;32Hc\x1b[0;37;40m\x1b[2;32Hc"
    "\x1b[0;1;37;40m\x1b[2;32Hc\x1b[0;37;40m\x1b[2;32Hc"
    "\x1b[0;1;30;40m\x1b[2;33Ht\x1b[0;37;40m\x1b[2;33Ht"
    "\x1b[0;1;37;40m\x1b[2;33Ht\x1b[0;37;40m\x1b[2;33Ht"
    "\x1b[0;1;30;40m\x1b[2;34Hi\x1b[0;37;40m\x1b[2;34Hi"
    "\x1b[0;1;37;40m\x1b[2;34Hi\x1b[0;37;40m\x1b[2;34Hi"
    "\x1b[0;1;30;40m\x1b[2;35Ho\x1b[0;37;40m\x1b[2;35Ho"
    "\x1b[0;1;37;40m\x1b[2;35Ho\x1b[0;37;40m\x1b[2;35Ho"
    "\x1b[0;1;30;40m\x1b[2;36Hn\x1b[0;37;40m\x1b[2;36Hn"
    "\x1b[0;1;37;40m\x1b[2;36Hn\x1b[0;37;40m\x1b[2;36Hn"
    "\x1b[0;1;30;40m\x1b[2;37Hs\x1b[0;37;40m\x1b[2;37Hs"
    "\x1b[0;1;37;40m\x1b[2;37Hs\x1b[0;37;40m\x1b[2;37Hs";
std::string ClosingScreen(const std::string& file_bytes, const std::string& headline) {
  return kClear + file_bytes + Pos(1, 1) + kCyanOnBlack + headline + kTitleAndCredit + Pos(22, 1);
}
std::string Redraw(int choice) { return kWhiteOnBlack + kMenuBar + Highlight(choice); }

// --- The door on fakes ---

// A test that runs out of keys would wait for ever.
struct OutOfKeys {};

// The door link as the door starts it (testing::DoorRig) and the viewer on it.
struct Door {
  testing::DoorRig rig;
  Console& console = rig.fc.console;
  testing::FakeKeyboard& keyboard = rig.fc.keyboard;
  testing::FakeClock& clock = rig.fc.clock;
  testing::FakeLinkOpener& caller = rig.opener;
  CallerSession& link = rig.door;
  Viewer viewer;
  ConsoleHook out_of_keys;

  explicit Door(DoorSession session) : viewer(console, link, std::move(session)) {
    out_of_keys = console.AddWaitHook([this] {
      if (keyboard.waiting_for_key && caller.link.input.empty()) throw OutOfKeys{};
    });
  }

  // Row of the local screen as CP437 text, trailing blanks cut.
  std::string Row(int row) const {
    const std::string s = rig.fc.RowText(row);
    return s.substr(0, s.find_last_not_of(' ') + 1);
  }
  std::uint8_t Attr(int column, int row) const { return rig.fc.AttrAt(column, row); }
  // The menu bar's choice in light cyan on blue on the local screen: 1 Next,
  // 2 Prev, 3 Exit; 0 for none.
  int HighlightedChoice() const {
    static const int kColumns[] = {11, 23, 35};
    for (int choice = 1; choice <= 3; ++choice)
      if (Attr(kColumns[choice - 1], 23) == 0x1B) return choice;
    return 0;
  }
  // The bytes sent since the last call.
  std::string TakeSent() {
    std::string s;
    s.swap(caller.link.sent);
    return s;
  }
  void CallerTypes(const std::string& keys) { caller.link.Type(keys); }
  // Runs passes until the door ends; the exit code.
  int RunToEnd() {
    try {
      for (;;) viewer.NavigationPass();
    } catch (const testing::ProgramEnded& e) {
      return e.code;
    }
  }
};

constexpr const char* kDorinfoCom1 =
    "TEST BBS\r\nSYS\r\nOP\r\nCOM1\r\n2400 BAUD,N,8,1\r\n0\r\nJANE\r\nCALLER\r\nTOWN\r\n1\r\n"
    "100\r\n60\r\n";
constexpr const char* kDorinfoCom0 =
    "TEST BBS\r\nSYS\r\nOP\r\nCOM0\r\n0 BAUD,N,8,1\r\n0\r\nSYS\r\nOP\r\nTOWN\r\n1\r\n100\r\n60\r\n";

const std::string kPage1 = "\x1b[0;1;33mFirst page\r\n";
const std::string kPage2 = "\x1b[5;10HSecond";
const std::string kPage3 = "Third\r\n";
const std::string kEndNews = "end news art";
const std::string kEndMivo = "exit art";

class ViewerTest : public testing::InTempDir {
 protected:
  // A normal session in dir_ with pages 1-3, a page that matches the
  // pattern without a number, and both closing files. Pages end with 1Ah
  // and a trailer that must never be sent.
  void NormalSession() {
    Put("MIVONEWS.CFG", (dir_ / "dorinfo1.def").string() + "\r\nC:\\DOOR\r\n");
    Put("dorinfo1.def", kDorinfoCom1);
    Put("MVO1.Ans", kPage1 + "\x1Atrailer");
    Put("MVO2.Ans", kPage2 + "\x1A");
    Put("MVO3.Ans", kPage3);
    Put("MVOINFO.Ans", "not a numbered page");
    Put("Endnews.ans", kEndNews + "\x1A");
    Put("Endmivo.ans", kEndMivo);
    session_ = DoorSession::FromFirstWord(CountedString(dir_.string()));
  }
  int StartUp(Door& door) {
    try {
      door.viewer.StartUp();
    } catch (const testing::ProgramEnded& e) {
      return e.code;
    }
    return -1;
  }

  const fs::path& dir_ = Root();
  DoorSession session_;  // the first word of the door's command line
};

std::string FirstScreen(int count) {
  return kClear + kPage1 + Pos(1, 5) + PageLine(1, count) + kMenuBar + Highlight(1);
}

// --- Start-up ---

TEST_F(ViewerTest, StartUpReadsTheConfigurationCountsThePagesAndShowsPageOne) {
  NormalSession();
  Door door{session_};
  ASSERT_EQ(StartUp(door), -1);
  EXPECT_EQ(door.viewer.DoorInfoPath(), (dir_ / "dorinfo1.def").string());
  EXPECT_EQ(door.viewer.InstallDir(), "C:\\DOOR");
  EXPECT_FALSE(door.viewer.EndOfPages());
  EXPECT_EQ(door.caller.opened_ports, std::vector<int>{1});
  // The first clear comes before the door information names a port. Every
  // name that matches the pattern counts, numbered or not: page 1 of 4.
  EXPECT_EQ(door.TakeSent(), FirstScreen(4));
  // Local screen: the page line over the page's first row, the menu bar on
  // row 23, the caller's name on the status line.
  EXPECT_EQ(door.Row(1), "Firs" "Page (1) of (4)");
  EXPECT_EQ(door.Row(23), "         [ Next ]    [ Prev ]    [ Exit ]");
  EXPECT_EQ(door.Attr(11, 23), 0x1B);
  EXPECT_EQ(door.Attr(10, 23), 0x0F);
  EXPECT_EQ(door.Row(25).substr(0, 11), "JANE CALLER");
}

TEST_F(ViewerTest, PathsJoinTheDirectoryWithOneBackslashAndLocalSessionsUseBareNames) {
  Door door{DoorSession::FromFirstWord("C:\\DOOR")};
  EXPECT_EQ(door.viewer.PageFilePath("12"), "C:\\DOOR\\MVO12.Ans");
  EXPECT_FALSE(door.viewer.LocalSession());
  Door almost_local{DoorSession::FromFirstWord("!x")};
  EXPECT_FALSE(almost_local.viewer.LocalSession());
  EXPECT_EQ(almost_local.viewer.PageFilePath("3"), "!x\\MVO3.Ans");
  Door local{DoorSession::FromFirstWord("!")};
  EXPECT_TRUE(local.viewer.LocalSession());
  EXPECT_EQ(local.viewer.PageFilePath("3"), "MVO3.Ans");
}

TEST_F(ViewerTest, WithoutPagesTheFirstKeyOfAnyKindEndsTheSeries) {
  Put("Mivonews.cfg", (dir_ / "dorinfo1.def").string() + "\r\n");
  Put("dorinfo1.def", kDorinfoCom1);
  session_ = DoorSession::FromFirstWord(CountedString(dir_.string()));
  Door door{session_};
  ASSERT_EQ(StartUp(door), -1);
  EXPECT_TRUE(door.viewer.EndOfPages());
  EXPECT_EQ(door.viewer.InstallDir(), "");
  // No cursor sequence: the page line lands where the clear left the cursor.
  EXPECT_EQ(door.TakeSent(), kClear + PageLine(1, 0) + kMenuBar + Highlight(1));
  door.CallerTypes("x");
  EXPECT_EQ(door.RunToEnd(), 0);
  EXPECT_EQ(door.TakeSent(), kPassStart + ClosingScreen("", "End of The NewsPages"));
}

TEST_F(ViewerTest, AMissingConfigurationEndsWithTheConfigErrorScreenAndExitCodeZero) {
  session_ = DoorSession::FromFirstWord(CountedString(dir_.string()));
  Door door{session_};
  EXPECT_EQ(StartUp(door), 0);
  // No door information was read, so no port: the caller gets nothing.
  EXPECT_TRUE(door.caller.opened_ports.empty());
  EXPECT_EQ(door.Row(2), "           " " De betreffende CONFIG kon niet gevonden worden !");
  EXPECT_EQ(door.rig.fc.end.How(), "error: no configuration file");
  // Blinking light blue locally, set on the console and not sent.
  EXPECT_EQ(door.Attr(13, 2), 0x89);
  EXPECT_EQ(door.clock.sleeps, std::vector<std::uint32_t>{2000});
  EXPECT_EQ(door.console.CursorRow(), 22);
  EXPECT_EQ(door.console.CursorColumn(), 1);
}

TEST_F(ViewerTest, ALocalSessionReadsItsFilesFromTheCurrentDirectoryAndSendsNothing) {
  Put("Mivonews.Dat", kDorinfoCom0);
  Put("MIVONEWS.LCL", "Mivonews.Dat\r\nC:\\DOOR\r\n");
  Put("MVO1.Ans", kPage1);
  fs::current_path(dir_);
  session_ = DoorSession::FromFirstWord("!");
  Door door{session_};
  ASSERT_EQ(StartUp(door), -1);
  EXPECT_TRUE(door.link.LocalOnly());
  EXPECT_EQ(door.viewer.DoorInfoPath(), "Mivonews.Dat");
  EXPECT_EQ(door.Row(1), "Firs" "Page (1) of (1)");
  EXPECT_EQ(door.Row(25).substr(59, 5), "Local");
  door.keyboard.TypeExtended(77);  // the sysop's Right
  door.viewer.NavigationPass();
  EXPECT_EQ(door.HighlightedChoice(), 2);
  door.keyboard.Type("\r");
  door.viewer.NavigationPass();
  EXPECT_EQ(door.Row(1), "Firs" "Page (1) of (1)");
  EXPECT_TRUE(door.caller.opened_ports.empty());
  EXPECT_EQ(door.caller.link.sent, "");
}

// As setup writes it, line 1 names the local-mode file itself: read as door
// information it has no fields, so it blanks column 1, writes "Com Port "
// again and keeps LocalOnly from Mivonews.Dat.
TEST_F(ViewerTest, ALocalSessionReadsMivonewsDatThenTheFileThatLineOneNames) {
  Put("Mivonews.Dat", kDorinfoCom0);
  Put("MIVONEWS.LCL", (dir_ / "MIVONEWS.LCL").string() + "\r\n" + dir_.string() + "\r\n");
  fs::current_path(dir_);
  session_ = DoorSession::FromFirstWord("!");
  Door door{session_};
  ASSERT_EQ(StartUp(door), -1);
  EXPECT_TRUE(door.link.LocalOnly());
  EXPECT_EQ(door.link.PortNumber(), 0);
  EXPECT_EQ(door.Row(25).substr(0, 6), " YS OP");
  EXPECT_EQ(door.Row(25).substr(42, 10), "Com Port 0");
  EXPECT_EQ(door.Row(25).substr(59, 5), "Local");
}

// Mivonews.Dat is read before the local-mode file is looked for, so its port
// gets the configuration error, without a colour sequence.
TEST_F(ViewerTest, TheConfigErrorReachesAPortNamedByMivonewsDatWithoutAColour) {
  Put("Mivonews.Dat", kDorinfoCom1);
  fs::current_path(dir_);
  session_ = DoorSession::FromFirstWord("!");
  Door door{session_};
  EXPECT_EQ(StartUp(door), 0);
  EXPECT_EQ(door.caller.opened_ports, std::vector<int>{1});
  EXPECT_EQ(door.TakeSent(), kClear + Pos(2, 12) +
                                 " De betreffende CONFIG kon niet gevonden worden ! " +
                                 Pos(22, 1));
  EXPECT_EQ(door.Attr(12, 2), 0x89);
}

// --- Navigation ---

struct KeyCase {
  const char* name;
  std::string caller_keys;  // typed by the caller
  int sysop_scan;           // an extended local key, or 0
  int choice_after;
  bool redraws;
};

// Each case starts on Next, after one C (choice 2), so moves both ways show.
const KeyCase kKeyCases[] = {
    {"UpperC", "C", 0, 3, true},
    {"UpperD", "D", 0, 1, true},
    {"CallerRight", "\x1b[C", 0, 3, true},
    {"CallerLeft", "\x1b[D", 0, 1, true},
    {"SysopRight", "", 77, 3, true},
    {"SysopLeft", "", 75, 1, true},
    {"LowerC", "c", 0, 2, false},
    {"LowerD", "d", 0, 2, false},
    {"CallerUp", "\x1b[A", 0, 2, false},
    {"SysopDown", "", 80, 2, false},
    {"LoneEsc", "\x1b", 0, 2, false},
    {"OtherSequence", "\x1bOx", 0, 2, false},
};

class NavigationKeyTest : public ViewerTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(NavigationKeyTest, MovesTheChoiceAndRedrawsTheMenuBarOnlyForNavigationKeys) {
  const KeyCase& c = GetParam();
  NormalSession();
  Door door{session_};
  ASSERT_EQ(StartUp(door), -1);
  door.CallerTypes("C");
  door.viewer.NavigationPass();
  ASSERT_EQ(door.HighlightedChoice(), 2);
  door.TakeSent();

  door.CallerTypes(c.caller_keys);
  if (c.sysop_scan) door.keyboard.TypeExtended(static_cast<std::uint8_t>(c.sysop_scan));
  door.viewer.NavigationPass();
  EXPECT_EQ(door.HighlightedChoice(), c.choice_after);
  std::string expected = kPassStart + (c.redraws ? Redraw(c.choice_after) : "");
  EXPECT_EQ(door.TakeSent(), expected);
  // Bytes of the sequence beyond what the key took stay for the next pass.
  if (std::string(c.name) == "OtherSequence") {
    door.viewer.NavigationPass();
    EXPECT_EQ(door.TakeSent(), kPassStart);
  }
}

INSTANTIATE_TEST_SUITE_P(Keys, NavigationKeyTest, ::testing::ValuesIn(kKeyCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ViewerTest, MovesStopAtBothEndsAndTheBarIsStillRedrawn) {
  NormalSession();
  Door door{session_};
  ASSERT_EQ(StartUp(door), -1);
  door.TakeSent();
  const struct {
    const char* key;
    int choice;
  } steps[] = {{"D", 1}, {"C", 2}, {"C", 3}, {"C", 3}, {"\x1b[C", 3}, {"D", 2}, {"D", 1}, {"D", 1}};
  for (const auto& step : steps) {
    door.CallerTypes(step.key);
    door.viewer.NavigationPass();
    EXPECT_EQ(door.HighlightedChoice(), step.choice) << step.key;
    EXPECT_EQ(door.TakeSent(), kPassStart + Redraw(step.choice)) << step.key;
  }
}

TEST_F(ViewerTest, EnterOnNextShowsTheFollowingPageInTheOrderTheCallerReceivesIt) {
  NormalSession();
  Door door{session_};
  ASSERT_EQ(StartUp(door), -1);
  door.TakeSent();
  door.CallerTypes("\r");
  door.viewer.NavigationPass();
  EXPECT_EQ(door.TakeSent(), kPassStart + kWhiteOnBlack + kClear + kPage2 + Pos(1, 5) +
                                 PageLine(2, 4) + kMenuBar + Highlight(1));
}

TEST_F(ViewerTest, PrevOnPageOneShowsPageOneAgain) {
  NormalSession();
  Door door{session_};
  ASSERT_EQ(StartUp(door), -1);
  door.TakeSent();
  door.CallerTypes("C\r");
  door.viewer.NavigationPass();
  door.viewer.NavigationPass();
  EXPECT_EQ(door.TakeSent(), kPassStart + Redraw(2) + kPassStart + kWhiteOnBlack + kClear + kPage1 +
                                 Pos(1, 5) + PageLine(1, 4) + kMenuBar + Highlight(2));
}

TEST_F(ViewerTest, PrevOntoAPageRemovedSinceStartUpShowsOnlyThePageLine) {
  NormalSession();
  Door door{session_};
  ASSERT_EQ(StartUp(door), -1);
  door.CallerTypes("\r");
  door.viewer.NavigationPass();
  fs::remove(dir_ / "MVO1.Ans");
  door.TakeSent();
  door.CallerTypes("C\r");
  door.viewer.NavigationPass();
  door.viewer.NavigationPass();
  EXPECT_FALSE(door.viewer.EndOfPages());
  EXPECT_EQ(door.TakeSent(), kPassStart + Redraw(2) + kPassStart + kWhiteOnBlack + kClear +
                                 Pos(1, 5) + PageLine(1, 4) + kMenuBar + Highlight(2));
}

TEST_F(ViewerTest, NextPastTheLastPageShowsThePageLineThenTheEndOfPagesScreen) {
  NormalSession();
  Door door{session_};
  ASSERT_EQ(StartUp(door), -1);
  door.CallerTypes("\r\r");
  door.viewer.NavigationPass();
  door.viewer.NavigationPass();
  door.TakeSent();
  door.clock.sleeps.clear();
  door.CallerTypes("\r");
  EXPECT_EQ(door.RunToEnd(), 0);
  EXPECT_TRUE(door.viewer.EndOfPages());
  EXPECT_EQ(door.rig.fc.end.How(), "end of pages");
  EXPECT_EQ(door.TakeSent(), kPassStart + kWhiteOnBlack + kClear + PageLine(4, 4) + kMenuBar +
                                 Highlight(1) + ClosingScreen(kEndNews, "End of The NewsPages"));
  // 16 x 3 + 19 x 4 steps of 5 ms, then 300 ms.
  std::vector<std::uint32_t> pauses(124, 5);
  pauses.push_back(300);
  EXPECT_EQ(door.clock.sleeps, pauses);
  EXPECT_EQ(door.Row(1), "End of The NewsPages");
  EXPECT_EQ(door.Row(2), " Mivo-News v1.2\xE1" "2 by Mivo-Productions");
  EXPECT_EQ(door.Attr(2, 2), 0x0E);
  EXPECT_EQ(door.Attr(17, 2), 0x0E);
  EXPECT_EQ(door.Attr(19, 2), 0x07);
  EXPECT_EQ(door.Attr(37, 2), 0x07);
  EXPECT_EQ(door.Attr(1, 1), 0x03);
}

// A directory with a page's name is not found by the search for regular
// files, so it counts as missing, in the count and in the series.
TEST_F(ViewerTest, AMissingPageInTheMiddleEndsTheSeries) {
  NormalSession();
  fs::remove(dir_ / "MVO2.Ans");
  fs::create_directory(dir_ / "MVO2.Ans");
  Door door{session_};
  ASSERT_EQ(StartUp(door), -1);
  EXPECT_EQ(door.TakeSent(), FirstScreen(3));
  door.CallerTypes("\r");
  EXPECT_EQ(door.RunToEnd(), 0);
  EXPECT_EQ(door.TakeSent(), kPassStart + kWhiteOnBlack + kClear + PageLine(2, 3) + kMenuBar +
                                 Highlight(1) + ClosingScreen(kEndNews, "End of The NewsPages"));
}

TEST_F(ViewerTest, ExitShowsTheExitScreenWithItsOwnFileAndHeadline) {
  NormalSession();
  Door door{session_};
  ASSERT_EQ(StartUp(door), -1);
  door.TakeSent();
  door.CallerTypes("CC\r");
  EXPECT_EQ(door.RunToEnd(), 0);
  EXPECT_EQ(door.TakeSent(), kPassStart + Redraw(2) + kPassStart + Redraw(3) + kPassStart +
                                 kWhiteOnBlack + ClosingScreen(kEndMivo, "End of Mivo-News"));
  EXPECT_EQ(door.Row(1), "End of Mivo-News");
  EXPECT_EQ(door.rig.fc.end.How(), "exit");
}

TEST_F(ViewerTest, ClosingScreenWithoutItsFileShowsHeadlineAndTitleOnly) {
  NormalSession();
  fs::remove(dir_ / "Endmivo.ans");
  Door door{session_};
  ASSERT_EQ(StartUp(door), -1);
  door.TakeSent();
  EXPECT_THROW(door.viewer.ShowExitScreen(), testing::ProgramEnded);
  EXPECT_EQ(door.TakeSent(), ClosingScreen("", "End of Mivo-News"));
}

TEST_F(ViewerTest, WaitingWithNoKeyLeftIsReportedNotHung) {
  NormalSession();
  Door door{session_};
  ASSERT_EQ(StartUp(door), -1);
  EXPECT_THROW(door.viewer.NavigationPass(), OutOfKeys);
}

// --- Pieces, byte for byte ---

TEST_F(ViewerTest, MenuBarHighlightAndPageLineBytes) {
  session_ = DoorSession::FromFirstWord(CountedString(dir_.string()));
  Door door{session_};
  Put("dorinfo1.def", kDorinfoCom1);
  door.link.ReadDoorInfo(CountedString((dir_ / "dorinfo1.def").string()));
  door.TakeSent();
  door.viewer.DrawMenuBar();
  EXPECT_EQ(door.TakeSent(), "\x1b[0;1;37;40m\x1b[23;10H[ Next ]    [ Prev ]    [ Exit ]");
  const std::pair<int, std::string> highlights[] = {
      {1, "\x1b[0;1;36;44m\x1b[23;11H Next \x1b[0;1;37;40m"},
      {2, "\x1b[0;1;36;44m\x1b[23;23H Prev \x1b[0;1;37;40m"},
      {3, "\x1b[0;1;36;44m\x1b[23;35H Exit \x1b[0;1;37;40m"},
      {0, "\x1b[0;1;36;44m\x1b[0;1;37;40m"},
      {4, "\x1b[0;1;36;44m\x1b[0;1;37;40m"},
  };
  for (const auto& [choice, bytes] : highlights) {
    door.viewer.HighlightChoice(static_cast<std::uint8_t>(choice));
    EXPECT_EQ(door.TakeSent(), bytes) << choice;
  }
  door.viewer.ShowPageLine();  // PageText and PageCountText still empty
  EXPECT_EQ(door.TakeSent(), "\x1b[0;1;37;40mPage () of ()");
}

TEST_F(ViewerTest, ColourCycleTextSendsColoursForTheFirstNineStepsOnly) {
  session_ = DoorSession::FromFirstWord(CountedString(dir_.string()));
  Door door{session_};
  Put("dorinfo1.def", kDorinfoCom1);
  door.link.ReadDoorInfo(CountedString((dir_ / "dorinfo1.def").string()));
  door.TakeSent();
  const std::array<std::uint8_t, 9> colours = {1, 2, 3, 4, 5, 6, 7, 8, 9};

  door.viewer.ColourCycleText("ab", 4, 6, 0, 5, colours);
  EXPECT_EQ(door.TakeSent(), "");
  EXPECT_TRUE(door.clock.sleeps.empty());

  door.viewer.ColourCycleText("ab", 4, 6, 12, 7, colours);
  // Colours 1 to 9: blue, green, cyan, red, magenta, brown, grey, dark grey,
  // light blue; steps 10 to 12 keep the ninth.
  const std::string a = "\x1b[6;5Ha";
  const std::string b = "\x1b[6;6Hb";
  EXPECT_EQ(door.TakeSent(),
            "\x1b[0;34;40m" + a + "\x1b[0;32;40m" + a + "\x1b[0;36;40m" + a + "\x1b[0;31;40m" + a +
                "\x1b[0;35;40m" + a + "\x1b[0;33;40m" + a + "\x1b[0;37;40m" + a +
                "\x1b[0;1;30;40m" + a + "\x1b[0;1;34;40m" + a + a + a + a +  //
                "\x1b[0;34;40m" + b + "\x1b[0;32;40m" + b + "\x1b[0;36;40m" + b + "\x1b[0;31;40m" +
                b + "\x1b[0;35;40m" + b + "\x1b[0;33;40m" + b + "\x1b[0;37;40m" + b +
                "\x1b[0;1;30;40m" + b + "\x1b[0;1;34;40m" + b + b + b + b);
  EXPECT_EQ(door.clock.sleeps, std::vector<std::uint32_t>(24, 7));
  // The ninth colour stays: light blue.
  EXPECT_EQ(door.Attr(5, 6), 0x09);
  EXPECT_EQ(door.Attr(6, 6), 0x09);
}

}  // namespace
}  // namespace mivo
