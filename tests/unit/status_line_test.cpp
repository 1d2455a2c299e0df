// The sysop's status line on row 25 and the notice for a missing door
// information file, on the in-memory console.
#include "doorlink/status_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/fakes.h"

namespace mivo {
namespace {

using testing::FakeConsole;

// The door's start colour (the emulator's: cyan on black), so the erased
// status row is cyan on cyan.
constexpr std::uint8_t kStartAttr = 0x03;
constexpr std::uint8_t kStatusBlank = 0x33;
constexpr std::uint8_t kStatusFrame = 0x30;  // black on cyan
constexpr std::uint8_t kStatusText = 0x3F;   // white on cyan

// Builds the text expected in row 25 once only the frame is drawn: blanks, separators and the
// label. Columns count from 1 and string indexes from 0, so column 38 is row[37] and the nine
// label characters at index 67 fill columns 68 to 76.
std::string StatusFrame() {
  std::string row(80, ' ');
  for (int column : {38, 51, 58, 66}) row[column - 1] = '\xB3';
  row.replace(67, 9, "Mivo  1.0");
  return row;
}

// LocalPort follows from the text alone: just "0" makes it true, so an empty port or "X" counts as
// not local.
DoorInfo Info(const char* first, const char* last, const char* port_text, const char* baud_text) {
  DoorInfo info;
  info.UserFirstName = first;
  info.UserLastName = last;
  info.PortText = port_text;
  info.BaudText = baud_text;
  info.LocalPort = info.PortText == "0";
  return info;
}

class StatusLineTest : public ::testing::Test {
 protected:
  StatusLineTest() { fc_.console.SetTextAttr(kStartAttr); }
  // The row as the door's start-up leaves it.
  void StartUp() { DrawStatusFrame(fc_.console); }
  // The state each drawing call must hand back: a window of rows 1 to 24, so the door's output
  // cannot scroll row 25, with the cursor at its top left and white on black set.
  void ExpectDoorWindow() {
    EXPECT_EQ(fc_.console.WindowTop(), 1);
    EXPECT_EQ(fc_.console.WindowBottom(), 24);
    EXPECT_EQ(fc_.console.WindowLeft(), 1);
    EXPECT_EQ(fc_.console.WindowRight(), 80);
    EXPECT_EQ(fc_.console.CursorColumn(), 1);
    EXPECT_EQ(fc_.console.CursorRow(), 1);
    EXPECT_EQ(fc_.console.TextAttr(), 0x0F);
  }
  std::string Row25() const { return fc_.RowText(25); }

  FakeConsole fc_;
};

TEST_F(StatusLineTest, FrameFillsRow25AndLeavesTheDoorsWindow) {
  // A marker above the status row, drawn first, shows whether drawing the frame also clears the
  // door's rows.
  fc_.console.GetScreen().SetCell(5, 5, MakeCell('X', 0x4E));
  StartUp();
  EXPECT_EQ(Row25(), StatusFrame());
  for (int column = 1; column <= 80; ++column) {
    const bool label = column >= 68 && column <= 76;
    const bool frame = column == 38 || column == 51 || column == 58 || column == 66;
    EXPECT_EQ(fc_.AttrAt(column, 25), label ? kStatusText : frame ? kStatusFrame : kStatusBlank)
        << column;
  }
  EXPECT_EQ(fc_.CharAt(5, 5), 'X');  // rows 1 to 24 are not the frame's
  ExpectDoorWindow();
}

TEST_F(StatusLineTest, DoorInformationOnTheFrame) {
  // Only port text "0" replaces the speed with "Local". Any other port, even an empty one, shows
  // the baud text unchanged, and an empty baud text shows nothing.
  const struct {
    const char *port_text, *baud_text, *speed_shown;
  } cases[] = {
      {"1", "2400", "2400"}, {"0", "2400", "Local"}, {"", "14400", "14400"},
      {"X", "38400", "38400"}, {"2", "11520", "11520"}, {"3", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.port_text) + " / " + c.baud_text);
    // Each case needs its own console, because drawing information does not erase what an earlier
    // case left on the row.
    FakeConsole fc;
    fc.console.SetTextAttr(kStartAttr);
    DrawStatusFrame(fc.console);
    DrawStatusInfo(fc.console, Info("Jan", "Smit", c.port_text, c.baud_text));

    std::string row = StatusFrame();
    row.replace(0, 8, "Jan Smit");
    // "Com Port " is nine characters from index 42, which is columns 43 to 51, so the port text
    // itself starts at column 52. With port "1" ten characters are replaced.
    row.replace(42, 9 + std::string(c.port_text).size(), std::string("Com Port ") + c.port_text);
    row.replace(59, std::string(c.speed_shown).size(), c.speed_shown);
    EXPECT_EQ(fc.RowText(25), row);
    EXPECT_EQ(fc.AttrAt(1, 25), kStatusText);
    EXPECT_EQ(fc.AttrAt(43, 25), kStatusText);
    EXPECT_EQ(fc.AttrAt(51, 25), kStatusText);  // "Com Port " covers that separator
    EXPECT_EQ(fc.AttrAt(58, 25), kStatusFrame);
    // With no speed to write, column 60 must keep the colour of the erased row.
    EXPECT_EQ(fc.AttrAt(60, 25), std::string(c.speed_shown).empty() ? kStatusBlank : kStatusText);

    EXPECT_EQ(fc.console.WindowBottom(), 24);
    EXPECT_EQ(fc.console.CursorColumn(), 1);
    EXPECT_EQ(fc.console.CursorRow(), 1);
    EXPECT_EQ(fc.console.TextAttr(), 0x0F);
  }
}

TEST_F(StatusLineTest, EmptyNamesWriteASingleBlankAtColumn1) {
  StartUp();
  // The two names are joined by one blank, which is still written when both are empty. The text
  // cannot show this, but the attributes can: column 1 has the text colour and column 2 the erased
  // one.
  DrawStatusInfo(fc_.console, Info("", "", "4", ""));
  EXPECT_EQ(Row25().substr(0, 2), "  ");
  EXPECT_EQ(fc_.AttrAt(1, 25), kStatusText);
  EXPECT_EQ(fc_.AttrAt(2, 25), kStatusBlank);
}

TEST_F(StatusLineTest, LaterInformationDrawsOverTheEarlierWithoutErasing) {
  StartUp();
  DrawStatusInfo(fc_.console, Info("Johannes", "Vermeulen", "0", "2400"));
  DrawStatusInfo(fc_.console, Info("Jo", "Li", "1", "300"));
  // "Jo Li" covers only the first five characters of "Johannes Vermeulen", so "nes Vermeulen"
  // remains behind it. In the same way "300" over "Local" leaves "300al".
  EXPECT_EQ(Row25().substr(0, 18), "Jo Lines Vermeulen");
  EXPECT_EQ(Row25().substr(59, 5), "300al");
}

TEST_F(StatusLineTest, NameReachingColumn80ScrollsTheStatusRow) {
  StartUp();
  // 40 + 1 + 40 gives 81 characters. The 80th fills the row and scrolls it, taking the separators
  // and the label away. The port and speed are drawn after the name, so they stand on the new
  // blank row.
  DrawStatusInfo(fc_.console, Info(std::string(40, 'F').c_str(), std::string(40, 'L').c_str(), "1", "2400"));
  std::string row(80, ' ');
  row[0] = 'L';  // the 81st byte of the name, after the scroll
  row.replace(42, 10, "Com Port 1");
  row.replace(59, 4, "2400");
  EXPECT_EQ(Row25(), row);
  // The mask keeps the background bits only, since blanks (0x33) and text (0x3F) differ in
  // foreground but both give 0x30.
  for (int column = 1; column <= 80; ++column)
    EXPECT_EQ(fc_.AttrAt(column, 25) & 0x70, 0x30) << column;
  ExpectDoorWindow();
}

TEST_F(StatusLineTest, MissingFileBeepsAndSaysSoAtTheCursor) {
  StartUp();
  DrawStatusInfo(fc_.console, Info("Jan", "Smit", "2", "2400"));
  const std::string row25 = Row25();

  ShowDoorInfoMissing(fc_.console, "C:\\BBS\\DORINFO1.DEF");

  // The tone of 1000 Hz lasts for the single 1000 ms sleep, which the fake clock records.
  EXPECT_EQ(fc_.speaker.calls, (std::vector<std::string>{"on 1000", "off"}));
  EXPECT_EQ(fc_.speaker.timeline,
            (std::vector<testing::RecordingSpeaker::Event>{{1000, 1000}}));
  EXPECT_EQ(fc_.clock.sleeps, (std::vector<std::uint32_t>{1000}));
  const std::string message = "\xFE C:\\BBS\\DORINFO1.DEFdorinfo1.def niet gevonden !!";
  // The cursor was at row 1, column 1, yet the notice stands on row 2 and leaves the cursor at the
  // start of row 3: a line break comes before the text and another after it.
  EXPECT_EQ(fc_.RowText(2).substr(0, message.size()), message);
  EXPECT_EQ(fc_.AttrAt(1, 2), 0x0C);
  EXPECT_EQ(fc_.console.CursorRow(), 3);
  EXPECT_EQ(fc_.console.CursorColumn(), 1);
  EXPECT_EQ(fc_.console.TextAttr(), 0x07);
  EXPECT_EQ(fc_.console.WindowBottom(), 24);
  EXPECT_EQ(Row25(), row25);
}

}  // namespace
}  // namespace mivo
