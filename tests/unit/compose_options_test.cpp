#include "compose/compose_options.h"

#include <gtest/gtest.h>

namespace mivo::compose {
namespace {

TEST(ComposeOptionsTest, ReadsSourcesInOrderAndEveryOption) {
  ComposeOptions o;
  std::string error;
  ASSERT_TRUE(ParseComposeOptions({"a.md", "--into=door", "http://x/feed", "--style=s.cfg",
                                   "--max-pages=5", "--max-items=3", "--timeout=2", "--",
                                   "--odd-name.txt"},
                                  o, &error))
      << error;
  EXPECT_EQ(o.sources, (std::vector<std::string>{"a.md", "http://x/feed", "--odd-name.txt"}));
  EXPECT_EQ(o.into, "door");
  EXPECT_EQ(o.style, "s.cfg");
  EXPECT_EQ(o.max_pages, 5);
  EXPECT_EQ(o.max_items, 3);
  EXPECT_EQ(o.timeout_seconds, 2);

  ComposeOptions defaults;
  ASSERT_TRUE(ParseComposeOptions({"a.md", "--into=d"}, defaults, &error));
  EXPECT_EQ(defaults.max_pages, 99);
  EXPECT_EQ(defaults.max_items, 20);
  EXPECT_EQ(defaults.timeout_seconds, 15);
}

TEST(ComposeOptionsTest, RefusesABadCommandLineNamingTheWord) {
  struct Case {
    std::vector<std::string> words;
    const char* named;
  };
  const Case cases[] = {
      {{"a.md"}, "--into=DIR"},
      {{"--into=d"}, "no SOURCE"},
      {{"a.md", "--into=d", "--colour=red"}, "--colour=red"},
      {{"a.md", "--into"}, "--into needs a value"},
      {{"a.md", "--into="}, "--into needs a value"},
      {{"a.md", "--into=d", "--max-pages=0"}, "--max-pages=0"},
      {{"a.md", "--into=d", "--max-items=2x"}, "--max-items=2x"},
      {{"a.md", "--into=d", "--timeout=-1"}, "--timeout=-1"},
      {{"a.md", "--into=d", "--help=yes"}, "--help=yes"},
  };
  for (const Case& c : cases) {
    ComposeOptions o;
    std::string error;
    EXPECT_FALSE(ParseComposeOptions(c.words, o, &error)) << c.named;
    EXPECT_NE(error.find(c.named), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
  }
}

TEST(ComposeOptionsTest, HelpNeedsNothingElseAndListsEveryOption) {
  ComposeOptions o;
  ASSERT_TRUE(ParseComposeOptions({"--help"}, o, nullptr));
  EXPECT_TRUE(o.help);
  const std::string usage = ComposeUsage();
  for (const char* option : {"--into=DIR", "--style=FILE", "--max-pages=N", "--max-items=N",
                             "--timeout=SECONDS", "--help"})
    EXPECT_NE(usage.find(option), std::string::npos) << option;
}

}  // namespace
}  // namespace mivo::compose
