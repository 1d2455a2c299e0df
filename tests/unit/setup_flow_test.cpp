// setup's whole pass on the in-memory console in an empty directory: the
// form as drawn, the files written, the closing screen.
#include "setup/setup_flow.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/fakes.h"
#include "support/temp_dir_fixtures.h"

namespace mivo {
namespace {

using testing::FakeClock;
using testing::FakeKeyboard;
using testing::NullDisplay;
using testing::RecordingSpeaker;

// Keeps a copy of the screen each time the program waits for a key.
class SnapshotKeyboard : public FakeKeyboard {
 public:
  // The copy is taken before the key is handed over, so screens[0] is what stood there before the
  // first key had any effect. Copies are needed because the console goes on changing its own
  // screen.
  std::uint8_t GetKey() override {
    if (console) screens.push_back(console->GetScreen());
    return FakeKeyboard::GetKey();
  }
  // Set after construction, since the console needs the keyboard first. While it is null no
  // screens are kept.
  const Console* console = nullptr;
  std::vector<Screen> screens;
};

class SetupFlowTest : public testing::InTempDir {
 protected:
  // Closes the circle between the two: console_ already points at keyboard_, and only now can
  // keyboard_ point back.
  SetupFlowTest() { keyboard_.console = &console_; }

  // All keys have to be queued before the run, because Run returns only when setup is finished. An
  // empty comspec makes the shell runner use its built-in interpreter; any other value leads to
  // the recording start function, which runs nothing and returns start_result. The signal swap
  // does nothing here.
  void RunSetup(const std::string& keys, std::string comspec = "", int start_result = 0) {
    keyboard_.Type(keys);
    ShellHost host{[comspec](const CountedString&) { return CountedString(comspec); },
                   [this, start_result](Console*, const CountedString& program,
                                        const CountedString& tail) {
                     started_.push_back(program.str() + " " + tail.str());
                     return start_result;
                   },
                   [] {}};
    SetupFlow(console_, host).Run();
  }

  // Columns and rows count from 1. The result holds the raw CP437 bytes of the cells, so expected
  // texts must be in CP437 too.
  static std::string Row(const Screen& s, int row, int from, int count) {
    std::string text;
    for (int c = from; c < from + count; ++c) text.push_back(static_cast<char>(CellChar(s.Cell(c, row))));
    return text;
  }
  static std::uint8_t Attr(const Screen& s, int column, int row) { return CellAttr(s.Cell(column, row)); }

  NullDisplay display_;
  SnapshotKeyboard keyboard_;
  RecordingSpeaker speaker_;
  FakeClock clock_;
  testing::ThrowingProgramEnd end_;
  // Must stay below the fakes it points to: members are built in the order of declaration and
  // destroyed in reverse.
  Console console_{Services{&display_, &keyboard_, &speaker_, &clock_, &end_}};
  std::vector<std::string> started_;
};

// Each Enter accepts one field as offered. The first line of MIVONEWS.LCL is the second field's
// value with \MIVONEWS.LCL behind it, the second line is that value alone.
TEST_F(SetupFlowTest, WithoutConfigurationWritesTheDefaultsBack) {
  RunSetup("\r\r");
  EXPECT_EQ(Get("MIVONEWS.CFG"), "C:\\BBS\\DORINFO1.DEF\r\nC:\\MIVO\\MIVONEWS\r\n");
  EXPECT_EQ(Get("MIVONEWS.LCL"), "C:\\MIVO\\MIVONEWS\\MIVONEWS.LCL\r\nC:\\MIVO\\MIVONEWS\r\n");
  EXPECT_EQ(Names(), (std::vector<std::string>{"MIVONEWS.CFG", "MIVONEWS.LCL"}));
  EXPECT_TRUE(keyboard_.keys.empty());
}

TEST_F(SetupFlowTest, DrawsTheFormBeforeTheFirstKey) {
  RunSetup("\r\r");
  // One copy per Enter: index 0 is the wait in the first field, index 1 the wait in the second.
  ASSERT_EQ(keyboard_.screens.size(), 2u);
  const Screen& s = keyboard_.screens[0];

  // Background fill, attribute 7, where no box lies.
  for (auto [c, r] : {std::pair{1, 1}, {80, 25}, {4, 3}, {78, 3}, {6, 5}, {9, 12}, {19, 22}, {63, 23}})
    EXPECT_EQ(s.Cell(c, r), MakeCell(177, 7)) << c << "," << r;
  // Frames white on blue with black shadows.
  for (auto [c, r] : {std::pair{5, 2}, {10, 8}, {20, 21}}) EXPECT_EQ(s.Cell(c, r), MakeCell(201, 0x1F));
  // A box's width and height are distances between its frame lines, so the box at 5,2 with sizes
  // 70 and 2 has its last corner at 75,4. Its shadow ends two columns and one row further, at
  // 77,5.
  for (auto [c, r] : {std::pair{75, 4}, {70, 17}, {60, 23}}) EXPECT_EQ(s.Cell(c, r), MakeCell(188, 0x1F));
  for (auto [c, r] : {std::pair{77, 5}, {72, 18}, {62, 24}, {7, 5}, {12, 18}, {22, 24}})
    EXPECT_EQ(s.Cell(c, r), MakeCell(219, 0x10)) << c << "," << r;

  const std::string title = std::string(" Configuratie van Mivo-News   ") + kAuthorCredit;
  EXPECT_EQ(Row(s, 3, 7, static_cast<int>(title.size())), title);
  // The title starts in column 7 and the frame's right side is in column 75, so a longer credit
  // must not run into the frame.
  EXPECT_LT(7 + static_cast<int>(title.size()) - 1, 75);
  EXPECT_EQ(Row(s, 3, 7 + static_cast<int>(title.size()), 75 - 7 - static_cast<int>(title.size())),
            std::string(75 - 7 - title.size(), ' '));
  for (int c = 7; c < 7 + static_cast<int>(title.size()); ++c) ASSERT_EQ(Attr(s, c, 3), 0x1F);

  const std::vector<std::pair<int, std::string>> texts = {
      {9, "Geef de path + filenaam van de DORINFO#.DEF op"},
      {10, "bv. C:\\BBS\\DORINFO1.DEF"},
      {13, "Geef hieronder de path op waar Mivo-News in ge-"},
      {14, "installeerd is."}};
  for (const auto& [row, text] : texts) {
    EXPECT_EQ(Row(s, row, 12, static_cast<int>(text.size())), text);
    EXPECT_EQ(Attr(s, 12, row), 0x1F);
    EXPECT_EQ(Attr(s, 11 + static_cast<int>(text.size()), row), 0x1F);
  }
  // The literal is split because \xE22 would be read as a single escape. With it the text is 16
  // characters, columns 30 to 45.
  EXPECT_EQ(Row(s, 22, 30, 16), "Mivo-News v1.2\xE2" "2");
  for (int c = 30; c < 46; ++c) EXPECT_EQ(Attr(s, c, 22), 0x1B);
  EXPECT_EQ(Attr(s, 29, 22), 0x10);

  // The first field with its value, and the empty bar of the second, both
  // yellow on light grey and 51 cells wide.
  EXPECT_EQ(Row(s, 11, 12, 51), "C:\\BBS\\DORINFO1.DEF" + std::string(32, ' '));
  EXPECT_EQ(Row(s, 15, 12, 51), std::string(51, ' '));
  for (int r : {11, 15}) {
    for (int c = 12; c <= 62; ++c) ASSERT_EQ(Attr(s, c, r), 0x7E) << c << "," << r;
    EXPECT_EQ(s.Cell(63, r), MakeCell(' ', 0x10));
    EXPECT_EQ(s.Cell(11, r), MakeCell(' ', 0x10));
  }
  // The cursor stands right behind the value: C:\BBS\DORINFO1.DEF has 19 characters, so column 12
  // + 19 = 31.
  EXPECT_EQ(s.CursorColumn(), 12 + 19);
  EXPECT_EQ(s.CursorRow(), 11);

  // The second field's turn.
  const Screen& second = keyboard_.screens[1];
  EXPECT_EQ(Row(second, 15, 12, 51), "C:\\MIVO\\MIVONEWS" + std::string(35, ' '));
  EXPECT_EQ(second.CursorColumn(), 12 + 16);
  EXPECT_EQ(second.CursorRow(), 15);
}

TEST_F(SetupFlowTest, EndsWithTheClosingMessagesAfterASecond) {
  RunSetup("\r\r");
  const Screen& s = console_.GetScreen();
  const std::string first = "Setup is klaar, u kunt Mivo-News nu gebruiken.";
  const std::string second = "Start hem lokaal op door \"MIVONEWS !\" te typen.";
  EXPECT_EQ(Row(s, 1, 1, 80), first + std::string(80 - first.size(), ' '));
  EXPECT_EQ(Row(s, 2, 1, 80), second + std::string(80 - second.size(), ' '));
  EXPECT_EQ(Attr(s, 1, 1), 0x07);
  EXPECT_EQ(Attr(s, 1, 2), 0x0F);
  for (int r = 3; r <= 25; ++r) ASSERT_EQ(Row(s, r, 1, 80), std::string(80, ' '));
  EXPECT_EQ(s.CursorColumn(), 1);
  EXPECT_EQ(s.CursorRow(), 3);
  EXPECT_EQ(console_.TextAttr(), 0x07);
  // Comparing the whole list also shows that there was no other pause.
  EXPECT_EQ(clock_.sleeps, std::vector<std::uint32_t>{1000});
  EXPECT_GE(display_.refreshes, 1);
}

TEST_F(SetupFlowTest, EditedValuesGoIntoBothFilesAsTyped) {
  // The mixed-case name must be found when setup looks for its configuration, and must still be
  // the name after writing.
  Put("Mivonews.cfg", "C:\\OLD\\DOOR.SYS\r\nC:\\OLD\r\n");
  // Backspace over the whole first value, type a new one; an arrow key on
  // the way changes nothing; the second gets a trailing backslash.
  RunSetup(std::string(16, '\b') + "D:\\BBS\\DORINFO2.DEF" + std::string("\0K", 2) + "\r\\\r");
  // The first value had 15 characters and got 16 backspaces, so the last one met an empty field
  // and did nothing. The arrow key arrives as a zero byte and a scan code, which is why its string
  // is built with an explicit length.
  EXPECT_EQ(Get("Mivonews.cfg"), "D:\\BBS\\DORINFO2.DEF\r\nC:\\OLD\\\r\n");
  EXPECT_EQ(Get("MIVONEWS.LCL"), "C:\\OLD\\\\MIVONEWS.LCL\r\nC:\\OLD\\\r\n");
  EXPECT_EQ(Names(), (std::vector<std::string>{"MIVONEWS.LCL", "Mivonews.cfg"}));
}

TEST_F(SetupFlowTest, OneLineConfigurationLeavesTheSecondFieldEmpty) {
  // There is no line end and no second line. The missing value counts as empty and does not fall
  // back on the default directory.
  Put("MIVONEWS.CFG", "C:\\BBS\\DORINFO1.DEF");
  RunSetup("\r\r");
  EXPECT_EQ(Row(keyboard_.screens[1], 15, 12, 51), std::string(51, ' '));
  EXPECT_EQ(Get("MIVONEWS.CFG"), "C:\\BBS\\DORINFO1.DEF\r\n\r\n");
  // An empty directory still gets the backslash and file name behind it, and is itself written as
  // an empty line.
  EXPECT_EQ(Get("MIVONEWS.LCL"), "\\MIVONEWS.LCL\r\n\r\n");
}

TEST_F(SetupFlowTest, LongValuesAreKeptWhole) {
  const std::string long_path = "C:\\" + std::string(100, 'P');
  Put("MIVONEWS.CFG", long_path + "\r\nC:\\MIVO\r\n");
  RunSetup("\r\r");
  EXPECT_EQ(Get("MIVONEWS.CFG"), long_path + "\r\nC:\\MIVO\r\n");
  // The value has 103 characters. The field shows the last 50 and keeps its 51st cell free for the
  // cursor, while the file gets the value whole.
  EXPECT_EQ(Row(keyboard_.screens[0], 11, 12, 51), std::string(50, 'P') + " ");
}

TEST_F(SetupFlowTest, OldLocalFileIsDeletedThroughTheInterpreterAndReplaced) {
  // The lower-case name makes the deletion visible: the new file can only appear as MIVONEWS.LCL
  // if the old one was really gone.
  Put("Mivonews.lcl", "old\r\n");
  RunSetup("\r\r");
  EXPECT_EQ(Names(), (std::vector<std::string>{"MIVONEWS.CFG", "MIVONEWS.LCL"}));
  EXPECT_EQ(Get("MIVONEWS.LCL"), "C:\\MIVO\\MIVONEWS\\MIVONEWS.LCL\r\nC:\\MIVO\\MIVONEWS\r\n");
}

TEST_F(SetupFlowTest, AnInterpreterThatCannotStartStillLeavesANewLocalFile) {
  Put("Mivonews.lcl", "old\r\n");
  RunSetup("\r\r", "C:\\DOS\\COMMAND.COM", 2);
  // Each entry is the program, a space and the tail. The /C in front comes from the shell runner,
  // not from setup's own command.
  EXPECT_EQ(started_, std::vector<std::string>{"C:\\DOS\\COMMAND.COM /C Del mivonews.lcl"});
  // The existing name is reused: one file, new content.
  EXPECT_EQ(Names(), (std::vector<std::string>{"MIVONEWS.CFG", "Mivonews.lcl"}));
  EXPECT_EQ(Get("Mivonews.lcl"), "C:\\MIVO\\MIVONEWS\\MIVONEWS.LCL\r\nC:\\MIVO\\MIVONEWS\r\n");
}

}  // namespace
}  // namespace mivo
