/*
 * Feeds lists of command-line words to ParseComposeOptions and checks both outcomes: a filled
 * ComposeOptions, with defaults for what was not given, or false with a one-line error naming the
 * bad word or the missing part. Sources and options may mix in any order, but --help must stand
 * alone. The usage text from ComposeUsage is then checked for its entries and for its layout.
 */
#include "compose/compose_options.h"

#include <gtest/gtest.h>

#include <sstream>

namespace mivo::compose {
namespace {

TEST(ComposeOptionsTest, ReadsSourcesInOrderAndEveryOption) {
  ComposeOptions o;
  std::string error;
  // Options before, between and after the sources.
  ASSERT_TRUE(
      ParseComposeOptions({"--max-pages=5", "a.md", "--into=door", "http://x/feed", "--style=s.cfg",
                           "--max-items=3", "./--odd-name.txt", "--timeout=2", "--max-images=0"},
                          o, &error))
      << error;
  // The "./" in front keeps a file name that begins with dashes from being read as an option.
  EXPECT_EQ(o.sources,
            (std::vector<std::string>{"a.md", "http://x/feed", "./--odd-name.txt"}));
  EXPECT_EQ(o.into, "door");
  EXPECT_EQ(o.style, "s.cfg");
  EXPECT_EQ(o.max_pages, 5);
  EXPECT_EQ(o.max_items, 3);
  EXPECT_EQ(o.timeout_seconds, 2);
  // Zero is a legal value here, unlike for --max-pages, whose range starts at 1.
  EXPECT_EQ(o.max_images, 0);
  EXPECT_FALSE(o.help);

  // A fresh object, so that no value of the first parse can pass for a default. One source and
  // --into are the least a command line needs.
  ComposeOptions defaults;
  ASSERT_TRUE(ParseComposeOptions({"a.md", "--into=d"}, defaults, &error));
  EXPECT_EQ(defaults.max_pages, 99);
  EXPECT_EQ(defaults.max_items, 20);
  EXPECT_EQ(defaults.timeout_seconds, 15);
  EXPECT_EQ(defaults.max_images, 20);
}

TEST(ComposeOptionsTest, RefusesABadCommandLineNamingTheWord) {
  struct Case {
    std::vector<std::string> words;
    const char* named;
  };
  // With no words at all, the missing source is reported ahead of the missing --into. The numeric
  // rows sit just outside their ranges, such as 10000 for a limit of 9999, or have trailing text,
  // as in "2x".
  const Case cases[] = {
      {{"a.md"}, "no --into=DIR given"},
      {{"--into=d"}, "no SOURCE... given"},
      {{}, "no SOURCE... given"},
      {{"a.md", "--into=d", "--colour=red"}, "--colour=red: unknown option"},
      {{"--colour=red", "a.md", "--into=d"}, "--colour=red: unknown option"},
      {{"a.md", "--into"}, "--into: needs a DIR"},
      {{"a.md", "--into="}, "--into=: needs a DIR"},
      {{"a.md", "--into=d", "--into=e"}, "--into=e: --into is given twice"},
      {{"a.md", "--into=d", "--max-pages=0"}, "--max-pages=0: needs N, 1 to 9999"},
      {{"a.md", "--into=d", "--max-pages=10000"}, "--max-pages=10000: needs N, 1 to 9999"},
      {{"a.md", "--into=d", "--max-items=2x"}, "--max-items=2x: needs N, 1 to 10000"},
      {{"a.md", "--into=d", "--timeout=-1"}, "--timeout=-1: needs SECONDS, 1 to 3600"},
      {{"a.md", "--into=d", "--max-images=1001"}, "--max-images=1001: needs N, 0 to 1000"},
      {{"a.md", "--into=d", "--help"}, "--help: only as the first word"},
      {{"--help", "a.md"}, "a.md: one word too many"},
      {{"--help=yes"}, "--help=yes"},
      {{"a.md", "--", "b.md", "--into=d"}, "--: unknown option"},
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
  // A null error pointer is accepted, at least when the parse succeeds.
  ASSERT_TRUE(ParseComposeOptions({"--help"}, o, nullptr));
  EXPECT_TRUE(o.help);
  const std::string usage = ComposeUsage();
  for (const char* shown :
       {"Usage: mivonews-compose SOURCE... [options]", "       mivonews-compose --help",
        "\nOptions:\n", "\n  --into=DIR             the door", "\n  --style=FILE",
        "\n  --max-pages=N", "\n  --max-items=N", "\n  --max-images=N", "\n  --timeout=SECONDS",
        "\nExit codes: 0"})
    EXPECT_NE(usage.find(shown), std::string::npos) << shown;
  std::istringstream lines(usage);
  for (std::string line; std::getline(lines, line);) {
    // At most 79 columns, so that no line wraps on an 80-column terminal.
    EXPECT_LE(line.size(), 79u) << line;
    EXPECT_FALSE(line.ends_with(' ')) << line;
  }
}

}  // namespace
}  // namespace mivo::compose
