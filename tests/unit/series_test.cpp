/*
 * Drives WriteSeries, which stores page texts in a directory as numbered files, and
 * OwnedPageNumber, which tells from a name which page a file is. The tests lay out old files in a
 * temporary directory, write a new series over them and compare what is left. Where writing must
 * fail, they expect an error that names the path, and any old pages unchanged.
 */
#include "compose/series.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

#include "support/temp_dir.h"

namespace mivo::compose {
namespace {

using mivo::testing::TempDir;

TEST(SeriesTest, OwnsEveryNumberedPageNameInAnyCase) {
  struct Case {
    const char* name;
    int page;
  };
  // Page numbers start at 1 and carry no leading zero, so MVO0.Ans and MVO01.Ans both give 0, the
  // answer for a name that is no page.
  const Case cases[] = {{"MVO1.Ans", 1},  {"mvo12.ans", 12}, {"Mvo3.ANS", 3},
                        {"MVO0.Ans", 0},  {"MVO01.Ans", 0},  {"MVO.Ans", 0},
                        {"MVOINFO.Ans", 0}, {"MVO1.Ans.bak", 0}, {"XMVO1.Ans", 0},
                        {"MVO1x.Ans", 0}};
  for (const Case& c : cases) EXPECT_EQ(OwnedPageNumber(c.name), c.page) << c.name;
}

TEST(SeriesTest, PagesGoOntoTheirSpellingsTheRestOfTheOldSeriesGoesAndNothingElse) {
  TempDir dir;
  dir.Put("mvo1.ans", "old 1");
  dir.Put("MVO2.ANS", "old 2");
  dir.Put("MVO3.Ans", "old 3");
  // Needs a file system that tells case apart. Page 3 then has two files: the text goes into
  // MVO3.Ans and this one is removed, or a stale page would stay beside the new one.
  dir.Put("mvo3.ans", "old 3, a second spelling");
  dir.Put("MVO4.Ans", "old 4");
  dir.Put("Mivonews.cfg", "cfg");
  dir.Put("Endnews.ans", "end");
  dir.Put("MVOINFO.Ans", "info");
  dir.Put("MVO01.Ans", "the sysop's");
  std::string error;
  ASSERT_TRUE(WriteSeries(dir.Root().string(), {"new 1", "new 2", "new 3"}, &error)) << error;
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"Endnews.ans", "MVO01.Ans", "MVO2.ANS",
                                                   "MVO3.Ans", "MVOINFO.Ans", "Mivonews.cfg",
                                                   "mvo1.ans"}));
  EXPECT_EQ(dir.Get("mvo1.ans"), "new 1");
  EXPECT_EQ(dir.Get("MVO2.ANS"), "new 2");
  EXPECT_EQ(dir.Get("MVO3.Ans"), "new 3");
  EXPECT_EQ(dir.Get("MVOINFO.Ans"), "info");

  // Page 4 lost its file in the first run, so it is created again under the default spelling.
  ASSERT_TRUE(WriteSeries(dir.Root().string(), {"one", "two", "three", "four"}, &error));
  EXPECT_EQ(dir.Get("MVO4.Ans"), "four");
}

TEST(SeriesTest, ADirectoryNamedLikeAPageStopsTheSeriesBeforeAnyPageIsReplaced) {
  TempDir dir;
  dir.Put("MVO1.Ans", "old 1");
  dir.MakeDir("mvo2.ans");
  dir.MakeDir("MVO5.Ans");
  std::string error;
  EXPECT_FALSE(WriteSeries(dir.Root().string(), {"new 1", "new 2"}, &error));
  EXPECT_NE(error.find("mvo2.ans: not a file, where page 2 goes"), std::string::npos) << error;
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"MVO1.Ans", "MVO5.Ans", "mvo2.ans"}));
  EXPECT_EQ(dir.Get("MVO1.Ans"), "old 1");
  // Above the series it is left alone.
  ASSERT_TRUE(WriteSeries(dir.Root().string(), {"new 1"}, &error)) << error;
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"MVO1.Ans", "MVO5.Ans", "mvo2.ans"}));
}

TEST(SeriesTest, NewPagesAreReadableAndKeepAnOldPagesMode) {
  TempDir dir;
  dir.Put("MVO1.Ans", "old");
  ASSERT_EQ(chmod(dir.Host("MVO1.Ans").c_str(), 0640), 0);
  // A fixed mask makes the new file's mode predictable: 0666 less 022 is 0644.
  const mode_t mask = umask(022);
  std::string error;
  ASSERT_TRUE(WriteSeries(dir.Root().string(), {"a", "b"}, &error)) << error;
  umask(mask);
  struct stat st {};
  ASSERT_EQ(stat(dir.Host("MVO1.Ans").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  ASSERT_EQ(stat(dir.Host("MVO2.Ans").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
}

TEST(SeriesTest, ADirectoryThatIsNoneOrCannotBeWrittenIsNamed) {
  std::string error;
  // No one, root included, makes files in /proc.
  EXPECT_FALSE(WriteSeries("/proc", {"new"}, &error));
  EXPECT_NE(error.find("/proc"), std::string::npos) << error;
  TempDir dir;
  dir.Put("file", "x");
  EXPECT_FALSE(WriteSeries(dir.Host("file"), {"new"}, &error));
  EXPECT_NE(error.find("file"), std::string::npos) << error;
  EXPECT_FALSE(WriteSeries(dir.Host("missing"), {"new"}, &error));
  EXPECT_NE(error.find("missing"), std::string::npos) << error;
}

TEST(SeriesTest, AWriteThatFailsHalfWayLeavesTheOldSeriesAndNoNewFile) {
  TempDir dir;
  dir.Put("MVO1.Ans", "old 1");
  dir.Put("MVO2.Ans", "old 2");
  dir.Put("MVO3.Ans", "old 3");
  // Files of at most 100 bytes: the second page cannot be written.
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  // Going over the size limit raises SIGXFSZ, which ends the process by default. Ignored, it lets
  // the write fail with an error instead.
  const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  // Only the soft limit drops; an ordinary process could not raise a lowered hard limit again.
  small.rlim_cur = 100;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  std::string error;
  // The result is checked only after the limit is back, because the limit holds for every file the
  // process writes. Page 1 with 5 bytes fits in 100, page 2 with 200 does not.
  const bool written = WriteSeries(dir.Root().string(), {"new 1", std::string(200, 'x')}, &error);
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, old_handler);
  EXPECT_FALSE(written);
  EXPECT_NE(error.find(dir.Root().string()), std::string::npos) << error;
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"MVO1.Ans", "MVO2.Ans", "MVO3.Ans"}));
  EXPECT_EQ(dir.Get("MVO1.Ans"), "old 1");
}

TEST(SeriesTest, ADirectoryThatCannotBeWrittenKeepsItsSeries) {
  if (geteuid() == 0) GTEST_SKIP() << "root writes any directory";
  std::string error;
  TempDir dir;
  dir.Put("door/MVO1.Ans", "old 1");
  dir.Put("door/MVO2.Ans", "old 2");
  // Without write permission on the directory no entry can be added, renamed or removed, whatever
  // the modes of the files.
  ASSERT_EQ(chmod(dir.Host("door").c_str(), 0555), 0);
  EXPECT_FALSE(WriteSeries(dir.Host("door"), {"new"}, &error));
  EXPECT_NE(error.find(dir.Host("door")), std::string::npos) << error;
  chmod(dir.Host("door").c_str(), 0755);
  EXPECT_EQ(dir.Names("door"), (std::vector<std::string>{"MVO1.Ans", "MVO2.Ans"}));
  EXPECT_EQ(dir.Get("door/MVO1.Ans"), "old 1");
}

}  // namespace
}  // namespace mivo::compose
