// The page dump behind --render: cells, text and coloured text of a small
// page, cut at its first 1Ah.
#include "emulator/render.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace mivo {
namespace {

namespace fs = std::filesystem;

// Render() writes the bytes to a page file in the test's own directory, runs RenderPage on it and
// returns the dump for comparison.
class RenderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The test's name is part of the path, so that tests running at once in separate processes do
    // not remove each other's files.
    dir_ = fs::temp_directory_path() /
           ("mivo_render_test_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
            "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string Page(const std::string& bytes) {
    const std::string path = (dir_ / "MVO1.Ans").string();
    // The temporary stream closes at the semicolon, so the page is complete on disk before it is
    // read. Binary mode keeps the bytes as given.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  std::string Render(const std::string& bytes, RenderFormat format) {
    std::string out, error;
    // EXPECT rather than ASSERT, which cannot be used in a function that returns a value.
    EXPECT_TRUE(RenderPage(Page(bytes), format, out, &error)) << error;
    return out;
  }

  fs::path dir_;
};

// Bright yellow on blue, grey, a full block, then blinking red on row 2; a
// music string that is parsed and dropped; nothing after the 1Ah.
const std::string kPage =
    "\x1b[0;1;33;44mHi\x1b[0m \xdb\x1b[MCDE\x0e\x1b[2;3H\x1b[5;31mX\x1a\x1b[2JGONE";

// Every cell brings its leading space, so a row that starts with blanks must drop the first one.
std::string Blank(int count) {
  std::string s;
  for (int i = 0; i < count; ++i) s += " 2003";
  return s;
}

TEST_F(RenderTest, CellsDumpsEveryWindowCellAndTheCursor) {
  const std::string out = Render(kPage, RenderFormat::kCells);
  // Character then attribute in hex: 48h is H, 1Eh bright yellow on blue. Four cells and 76 blanks
  // make 80.
  std::string want = "481E 691E 2007 DB07" + Blank(76) + "\n";
  want += "2003 2003 5884" + Blank(77) + "\n";
  const std::string blank_row = Blank(80).substr(1) + "\n";
  for (int row = 3; row <= 24; ++row) want += blank_row;
  want += "cursor 4 2 attr 84\n";
  EXPECT_EQ(out, want);
}

TEST_F(RenderTest, TextIsUtf8WithoutTrailingBlanks) {
  std::string want = "Hi \xe2\x96\x88\n  X\n";
  for (int row = 3; row <= 24; ++row) want += "\n";
  EXPECT_EQ(Render(kPage, RenderFormat::kText), want);
}

TEST_F(RenderTest, AnsiColoursEachRunAndResetsAtEachLineEnd) {
  // PC colour numbers swap red and blue against ANSI: attribute 03h comes out as 36.
  std::string want =
      "\x1b[0;93;44mHi\x1b[0;37;40m \xe2\x96\x88\x1b[0m\n"
      "\x1b[0;36;40m  \x1b[0;5;31;40mX\x1b[0m\n";
  for (int row = 3; row <= 24; ++row) want += "\x1b[0m\n";
  EXPECT_EQ(Render(kPage, RenderFormat::kAnsi), want);
}

TEST_F(RenderTest, AnsiKeepsTrailingBlanksOnAColour) {
  // The erased cells have a blue background and so stay in the dump: A and 79 blanks.
  const std::string out = Render("\x1b[44mA\x1b[K", RenderFormat::kAnsi);
  EXPECT_EQ(out.substr(0, out.find('\n')), "\x1b[0;36;44mA" + std::string(79, ' ') + "\x1b[0m");
}

TEST_F(RenderTest, ControlCodesShowAsPcGlyphsAndScrollingStaysInTheWindow) {
  std::string page = "\x01";
  // From row 1, 23 line feeds reach row 24 and the last one scrolls the 01h glyph off the top.
  for (int i = 0; i < 24; ++i) page += "\r\n";
  page += "Z";
  const std::string out = Render(page, RenderFormat::kText);
  std::string want;
  for (int row = 1; row <= 23; ++row) want += "\n";
  want += "Z\n";
  EXPECT_EQ(out, want);
  // The PC smileys.
  EXPECT_EQ(Render("\x01\x02", RenderFormat::kText).substr(0, 7), "\xe2\x98\xba\xe2\x98\xbb\n");
}

TEST_F(RenderTest, UnreadableFileIsAnError) {
  std::string out, error;
  EXPECT_FALSE(RenderPage((dir_ / "missing.ans").string(), RenderFormat::kText, out, &error));
  EXPECT_NE(error.find("missing.ans"), std::string::npos);
  EXPECT_FALSE(RenderPage(dir_.string(), RenderFormat::kText, out, &error));
}

TEST_F(RenderTest, EmptyFileGivesABlankWindow) {
  const std::string out = Render("", RenderFormat::kCells);
  EXPECT_NE(out.find("cursor 1 1 attr 03\n"), std::string::npos);
}

}  // namespace
}  // namespace mivo
