// Malformed door information and configuration files: the door reads each
// one without harm and shows exactly what the line rules make of it.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "doorlink/caller_session.h"
#include "dos/dos.h"
#include "emulator/emulator.h"
#include "emulator/screen_access.h"
#include "support/bad_input_model.h"
#include "support/fake_link.h"
#include "support/fakes.h"
#include "support/temp_dir_fixtures.h"
#include "viewer/viewer.h"

namespace mivo {
namespace {

using testing::FakeConsole;
using testing::DoorRig;
using testing::FakeLinkOpener;

constexpr std::uint8_t kBlank = 0x33;  // the erased status row: cyan on cyan
constexpr std::uint8_t kFrame = 0x30;  // separators: black on cyan
constexpr std::uint8_t kText = 0x3F;   // white on cyan

// A well-formed file with line ends `eol`; lines 4, 5, 7, 8 as given.
std::string DropFile(const std::string& eol, const std::string& port = "COM2",
                     const std::string& speed = "2400 BAUD,N,8,1", const std::string& first = "Jan",
                     const std::string& last = "Smit") {
  const std::string lines[] = {"Mivo BBS", "Sys", "Op", port, speed, "0",
                               first,      last,  "Utrecht", "1", "100", "60"};
  std::string s;
  for (const std::string& line : lines) s += line + eol;
  return s;
}

std::string AllByteValues(bool descending) {
  std::string s;
  for (int i = 0; i < 256; ++i) s.push_back(static_cast<char>(descending ? 255 - i : i));
  return s;
}

struct Cell {
  int column;
  std::uint8_t ch, attr;
};

struct DropCase {
  const char* name;
  std::string bytes;
  std::string first, last, port_text, baud_text;
  int port_number;
  bool local_only;
  std::vector<Cell> cells;  // a few status row cells checked by hand
};

// Cells of the untouched frame and label.
const std::vector<Cell> kFrameIntact = {{38, 0xB3, kFrame}, {58, 0xB3, kFrame}, {66, 0xB3, kFrame},
                                        {68, 'M', kText}};

std::vector<Cell> With(std::vector<Cell> cells, const std::vector<Cell>& more) {
  cells.insert(cells.end(), more.begin(), more.end());
  return cells;
}

// Empty fields: one blank at column 1, "Com Port " alone, nothing from 60.
const std::vector<Cell> kEmptyFields = With(
    {{1, ' ', kText}, {2, ' ', kBlank}, {43, 'C', kText}, {51, ' ', kText}, {52, ' ', kBlank},
     {60, ' ', kBlank}},
    kFrameIntact);

// Jan Smit on COM2 at 2400.
const std::vector<Cell> kJanOnPort2 =
    With({{1, 'J', kText}, {4, ' ', kText}, {5, 'S', kText}, {52, '2', kText}, {60, '2', kText},
          {64, ' ', kBlank}},
         kFrameIntact);

std::vector<DropCase> DropCases() {
  std::string huge = DropFile("\r\n", "COM3", "9600", std::string(100 * 1024, 'N'), "Last");
  std::string thirteen = DropFile("\r\n", "COM4", "14400 BAUD");
  for (int i = 13; i <= 20; ++i) thirteen += "COM" + std::to_string(i % 10) + "\r\n";
  return {
      {"Empty", "", "", "", "", "", 0, false, kEmptyFields},
      // The first CR ends line 1 at 0Ch, and the 1Ah after line 2 ends the text.
      {"AllByteValuesAscending", AllByteValues(false), "", "", "", "", 0, false, kEmptyFields},
      // 255 down to 27 is line 1; the 1Ah after it ends the text.
      {"AllByteValuesDescending", AllByteValues(true), "", "", "", "", 0, false, kEmptyFields},
      // 100 KiB: the name is cut at 255 bytes and wraps three times; line 8
      // is still found behind the skipped rest.
      {"HugeLine7", huge, std::string(255, 'N'), "Last", "3", "9600", 3, false,
       {{15, 'N', kText}, {16, ' ', kText}, {17, 'L', kText}, {20, 't', kText},
        {21, ' ', kText}, {38, ' ', kText}, {52, '3', kText}, {60, '9', kText},
        {68, ' ', kText}}},
      // Without CR it is all line 1.
      {"NoCarriageReturn", "Mivo BBS Sys Op COM1 2400 0 Jan Smit", "", "", "", "", 0, false,
       kEmptyFields},
      // CR, LF and CR LF each end a line; a byte-order mark is not part of line 1.
      {"LineFeedsOnly", DropFile("\n"), "Jan", "Smit", "2", "2400", 2, false, kJanOnPort2},
      {"CarriageReturnsOnly", DropFile("\r"), "Jan", "Smit", "2", "2400", 2, false, kJanOnPort2},
      {"ByteOrderMark", "\xEF\xBB\xBF" + DropFile("\r\n"), "Jan", "Smit", "2", "2400", 2, false,
       kJanOnPort2},
      {"MixedLineEnds", "Mivo BBS\nSys\rOp\r\nCOM2\n2400\r0\nJan\r\nSmit\n", "Jan", "Smit", "2",
       "2400", 2, false, kJanOnPort2},
      // The text ends inside line 4: "CO", and nothing after it.
      {"EndOfTextInLine4",
       "Mivo BBS\r\nSys\r\nOp\r\nCO\x1AM1\r\n2400\r\n0\r\nJan\r\nSmit\r\n", "", "", "", "", 0,
       false, kEmptyFields},
      {"MoreThanTwelveLines", thirteen, "Jan", "Smit", "4", "14400", 4, false,
       With({{52, '4', kText}, {60, '1', kText}, {64, '0', kText}, {65, ' ', kBlank}},
            kFrameIntact)},
      // NUL is a character like any other: not a digit, drawn as itself.
      {"NulBytes", DropFile("\r\n", std::string("COM\0", 4), std::string("96\0" "00", 5),
                            std::string("A\0B", 3), "C"),
       std::string("A\0B", 3), "C", std::string(1, '\0'), std::string("96\0" "00", 5), 0, false,
       With({{1, 'A', kText}, {2, 0, kText}, {3, 'B', kText}, {5, 'C', kText}, {52, 0, kText},
             {62, 0, kText}},
            kFrameIntact)},
      // 40 + 1 + 39 bytes: the 80th scrolls the row away, frame and label too.
      {"NameReachingColumn80",
       DropFile("\r\n", "COM1", "2400", std::string(40, 'F'), std::string(39, 'L')),
       std::string(40, 'F'), std::string(39, 'L'), "1", "2400", 1, false,
       {{1, ' ', kText}, {38, ' ', kText}, {43, 'C', kText}, {52, '1', kText}, {60, '2', kText},
        {66, ' ', kText}, {68, ' ', kText}, {80, ' ', kText}}},
      // CR LF LF: an empty line after each, so line 4 is empty, line 5 "Op"
      // and line 7 "COM2".
      {"DoubleSpacedLines", DropFile("\r\n\n"), "COM2", "", "", "Op", 0, false,
       With({{1, 'C', kText}, {5, ' ', kText}, {6, ' ', kBlank}, {52, ' ', kBlank},
             {60, 'O', kText}, {62, ' ', kBlank}},
            kFrameIntact)},
      {"LocalPortIgnoresTheSpeed", DropFile("\r\n", "COM0", "\x01\x02\x03\x04\x05\x06"), "Jan",
       "Smit", "0", "\x01\x02\x03\x04\x05", 0, true,
       With({{52, '0', kText}, {60, 'L', kText}, {64, 'l', kText}, {65, ' ', kBlank}},
            kFrameIntact)},
      // A 300-byte line 4 still gives its fourth character.
      {"LongPortLine", DropFile("\r\n", "COM5" + std::string(296, 'x'), "300"), "Jan", "Smit",
       "5", "300", 5, false, With({{52, '5', kText}, {63, ' ', kBlank}}, kFrameIntact)},
  };
}

void PrintTo(const DropCase& c, std::ostream* os) { *os << c.name; }

class BadDropFileTest : public testing::DosTempDir,
                        public ::testing::WithParamInterface<DropCase> {};

TEST_P(BadDropFileTest, ReadsWithoutHarmAndShowsWhatTheLineRulesGive) {
  const DropCase& c = GetParam();
  Put("DORINFO1.DEF", c.bytes);

  DoorRig rig;
  auto& [fc, access, emulator, opener, door] = rig;
  Screen& screen = fc.console.GetScreen();
  for (int row = 1; row <= 24; ++row)
    for (int col = 1; col <= 80; ++col)
      screen.SetCell(col, row, MakeCell(static_cast<std::uint8_t>('a' + (row + col) % 26), 0x1E));
  const std::vector<CellWord> before = screen.Cells();
  model::StatusRowModel status;
  for (int col = 1; col <= 80; ++col) status.cells[col - 1] = screen.Cell(col, 25);

  door.ReadDoorInfo(CountedString(Host("DORINFO1.DEF")));

  EXPECT_EQ(door.Info().UserFirstName.str(), c.first);
  EXPECT_EQ(door.Info().UserLastName.str(), c.last);
  EXPECT_EQ(door.Info().PortText.str(), c.port_text);
  EXPECT_EQ(door.Info().BaudText.str(), c.baud_text);
  EXPECT_EQ(door.PortNumber(), c.port_number);
  EXPECT_EQ(door.LocalOnly(), c.local_only);
  EXPECT_EQ(opener.opened_ports,
            c.port_number ? std::vector<int>{c.port_number} : std::vector<int>{});
  EXPECT_TRUE(fc.speaker.calls.empty());  // the file was found

  for (const Cell& cell : c.cells) {
    EXPECT_EQ(fc.CharAt(cell.column, 25), cell.ch) << "column " << cell.column;
    EXPECT_EQ(fc.AttrAt(cell.column, 25), cell.attr) << "column " << cell.column;
  }
  // The whole row as the rules draw it, and nothing above it touched.
  status.DrawDoorInfo(model::ReadDoorInfoModel(c.bytes));
  for (int col = 1; col <= 80; ++col)
    EXPECT_EQ(screen.Cell(col, 25), status.cells[col - 1]) << "column " << col;
  EXPECT_TRUE(std::equal(before.begin(), before.begin() + 24 * 80, screen.Cells().begin()));
  EXPECT_EQ(fc.console.WindowTop(), 1);
  EXPECT_EQ(fc.console.WindowBottom(), 24);
  EXPECT_EQ(fc.console.CursorColumn(), 1);
  EXPECT_EQ(fc.console.CursorRow(), 1);
  EXPECT_EQ(fc.console.TextAttr(), 0x0F);
}

INSTANTIATE_TEST_SUITE_P(DropFiles, BadDropFileTest, ::testing::ValuesIn(DropCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Text lines at the edges of the read buffer ---

struct BufferEdgeCase {
  const char* name;
  std::string bytes;
};

void PrintTo(const BufferEdgeCase& c, std::ostream* os) { *os << c.name; }

class TextBufferEdgeTest : public testing::DosTempDir,
                           public ::testing::WithParamInterface<BufferEdgeCase> {};

// Lines, bytes and the end all agree with the rules when a line end, a 1Ah or
// a cut line meets the end of what one read takes in.
TEST_P(TextBufferEdgeTest, LinesAndBytesMatchTheRules) {
  const std::string& bytes = GetParam().bytes;
  Put("text.txt", bytes);
  const CountedString path(Host("text.txt"));

  TextFile lines;
  ASSERT_EQ(OpenText(lines, path), 0);
  model::TextModel model(bytes);
  int count = 0;
  while (!model.AtEnd()) {
    ASSERT_FALSE(AtEndOfText(lines)) << "line " << count;
    ASSERT_EQ(ReadLine(lines).str(), model.ReadLine()) << "line " << count;
    ++count;
  }
  EXPECT_TRUE(AtEndOfText(lines));
  EXPECT_TRUE(ReadLine(lines).empty());
  CloseText(lines);

  TextFile chars;
  ASSERT_EQ(OpenText(chars, path), 0);
  std::string read;
  while (!AtEndOfText(chars) && read.size() <= bytes.size()) read.push_back(static_cast<char>(ReadChar(chars)));
  EXPECT_EQ(read, model::TextModel(bytes).Text());
  CloseText(chars);
}

constexpr std::size_t kEdge = 64 * 1024;  // one read's worth
const BufferEdgeCase kBufferEdgeCases[] = {
    {"CrLastLfFirst", std::string(kEdge - 1, 'a') + "\r\nnext\r\n"},
    {"CrLastThenText", std::string(kEdge - 1, 'a') + "\rnext"},
    {"SubFirstAfterEdge", std::string(kEdge - 2, 'a') + "\r\n\x1A" "after"},
    {"CutLineOverEdge", std::string(kEdge - 100, 'a') + "\r" + std::string(300, 'b') + "\r\nc"},
    {"ExactlyOneRead", std::string(kEdge - 2, 'a') + "\r\n"},
};
INSTANTIATE_TEST_SUITE_P(Edges, TextBufferEdgeTest, ::testing::ValuesIn(kBufferEdgeCases),
                         [](const auto& info) { return std::string(info.param.name); });

// --- The door's configuration file ---

struct ConfigCase {
  const char* name;
  std::string bytes;  // "<dir>" stands for the door directory
  std::string door_info_path, install_dir;
  bool door_info_found;
};

std::vector<ConfigCase> ConfigCases() {
  return {
      {"OneLineWithoutEnd", "<dir>/info.def", "<dir>/info.def", "", true},
      {"Empty", "", "", "", false},
      {"OverlongFirstLine", std::string(300, 'A') + "\r\nC:\\DOOR\r\n", std::string(255, 'A'),
       "C:\\DOOR", false},
      {"EndOfTextFirst", "\x1A<dir>/info.def\r\nC:\\DOOR\r\n", "", "", false},
      {"CarriageReturnsOnly", "<dir>/info.def\rC:\\DOOR\r", "<dir>/info.def", "C:\\DOOR", true},
      {"LineFeedsOnly", "<dir>/info.def\nC:\\DOOR\n", "<dir>/info.def", "C:\\DOOR", true},
      {"ByteOrderMark", "\xEF\xBB\xBF<dir>/info.def\r\nC:\\DOOR\r\n", "<dir>/info.def",
       "C:\\DOOR", true},
      // Trailing blanks are no part of a path; leading ones are.
      {"TrailingBlanks", "<dir>/info.def  \r\nC:\\DOOR \r\n", "<dir>/info.def", "C:\\DOOR", true},
      {"LeadingBlank", " <dir>/info.def\r\n", " <dir>/info.def", "", false},
      // A directory cannot be opened as a text file: reported as missing.
      {"FirstLineNamesADirectory", "<dir>\r\n", "<dir>", "", false},
      {"ThirdLineNeverRead", "<dir>/info.def\r\nC:\\DOOR\r\n\x1A\xFF\r\n", "<dir>/info.def",
       "C:\\DOOR", true},
  };
}

std::string Expand(std::string s, const std::string& dir) {
  for (std::size_t at; (at = s.find("<dir>")) != std::string::npos;) s.replace(at, 5, dir);
  return s;
}

void PrintTo(const ConfigCase& c, std::ostream* os) { *os << c.name; }

class BadConfigTest : public testing::DosTempDir,
                      public ::testing::WithParamInterface<ConfigCase> {};

TEST_P(BadConfigTest, StartUpKeepsTheFirstTwoLinesAsTheRulesReadThem) {
  const ConfigCase& c = GetParam();
  const std::string dir = Root().string();
  Put("Mivonews.cfg", Expand(c.bytes, dir));
  Put("info.def", "B\r\nS\r\nO\r\nCOM0\r\n2400\r\n0\r\nAnne\r\nBos\r\n");

  DoorRig rig;
  auto& [fc, access, emulator, opener, door] = rig;
  Viewer viewer(fc.console, door, DoorSession::FromFirstWord(CountedString(dir)));
  ASSERT_NO_THROW(viewer.StartUp());

  EXPECT_EQ(viewer.DoorInfoPath().str(), Expand(c.door_info_path, dir));
  EXPECT_EQ(viewer.InstallDir().str(), c.install_dir);
  if (c.door_info_found) {
    EXPECT_TRUE(fc.speaker.calls.empty());
    EXPECT_EQ(door.Info().UserFirstName, "Anne");
    EXPECT_TRUE(door.LocalOnly());
  } else {
    EXPECT_EQ(fc.speaker.calls, (std::vector<std::string>{"on 1000", "off"}));
    EXPECT_EQ(door.Info().UserFirstName, "");
    EXPECT_FALSE(door.LocalOnly());
  }
  EXPECT_EQ(door.PortNumber(), 0);
  EXPECT_TRUE(opener.opened_ports.empty());
  EXPECT_TRUE(viewer.EndOfPages());
}

INSTANTIATE_TEST_SUITE_P(ConfigFiles, BadConfigTest, ::testing::ValuesIn(ConfigCases()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace mivo
