// Page files through the output channel: byte for byte up to the first 1Ah,
// nothing for a file that cannot be opened.
#include "doorlink/page_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/fake_link.h"
#include "support/temp_dir_fixtures.h"

namespace mivo {
namespace {

class PageFileTest : public testing::DosTempDir {
 protected:
  // Puts the bytes on disk before handing back the host path, so a test can build its file inside
  // the ShowPageFile call itself.
  CountedString Page(const std::string& name, const std::string& bytes) {
    Put(name, bytes);
    return CountedString(Host(name));
  }
  std::string Sent() const { return rig_.Sent(); }

  testing::ChannelRig rig_;
};

TEST_F(PageFileTest, PageStopsBeforeTheFirstEndOfFileByte) {
  std::string bytes;
  for (int i = 0; i < 300; ++i) bytes.push_back(static_cast<char>('a' + i % 26));
  // Byte 200 would have been 's' (200 % 26 is 18). As 1Ah it ends the page, and the 99 letters
  // after it must not appear.
  bytes[200] = '\x1a';
  ShowPageFile(rig_.output, Page("MVO1.Ans", bytes));
  EXPECT_EQ(Sent(), bytes.substr(0, 200));
  // Rows count from 1: the 200 bytes fill two rows of 80 and 40 cells of the third, whose rest
  // stays blank.
  EXPECT_EQ(rig_.rig.f.RowText(1), bytes.substr(0, 80));
  EXPECT_EQ(rig_.rig.f.RowText(3).substr(0, 40), bytes.substr(160, 40));
  EXPECT_EQ(rig_.rig.f.RowText(3).substr(40), std::string(40, ' '));
}

TEST_F(PageFileTest, PageBytesGoOutUnchanged) {
  const struct {
    const char* name;
    std::string bytes;
    std::string sent;
  } cases[] = {
      {"empty", "", ""},
      {"trailing mark", "abc\r\n\x1a", "abc\r\n"},
      {"bare line feeds", "one\ntwo\n", "one\ntwo\n"},
      {"every other byte", std::string("\x00\x1b[1m\xff\r\x07", 8), std::string("\x00\x1b[1m\xff\r\x07", 8)},
      {"longer than a read block", std::string(20000, 'p') + "\x1a" "trailer", std::string(20000, 'p')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one rig, so what the case before sent has to go first.
    rig_.opener.link.sent.clear();
    ShowPageFile(rig_.output, Page("page.ans", c.bytes));
    EXPECT_EQ(Sent(), c.sent);
  }
}

TEST_F(PageFileTest, PageThatCannotBeOpenedShowsNothing) {
  MakeDir("MVO2.Ans");
  const std::vector<CellWord> before = rig_.rig.f.console.GetScreen().Cells();
  // A name never written, a directory, and an empty path: each must leave both the link and the
  // cells of the screen as they were.
  for (const std::string& path : {Host("MVO9.Ans"), Host("MVO2.Ans"), std::string()}) {
    SCOPED_TRACE(path);
    ShowPageFile(rig_.output, CountedString(std::string_view(path)));
    EXPECT_EQ(Sent(), "");
    EXPECT_EQ(rig_.rig.f.console.GetScreen().Cells(), before);
  }
}

TEST_F(PageFileTest, LocalOnlyDrawsThePageAndSendsNothing) {
  rig_.output.SetLocalOnly(true);
  ShowPageFile(rig_.output, Page("page.ans", "PAGE"));
  // Flushed before the check, so that bytes still waiting in the link would be seen.
  rig_.link.Flush();
  EXPECT_EQ(Sent(), "");
  EXPECT_EQ(rig_.rig.f.RowText(1).substr(0, 4), "PAGE");
}

}  // namespace
}  // namespace mivo
