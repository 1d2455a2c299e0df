// Letter case as DOS folds it: a to z only.
#include "base/ascii.h"

#include <gtest/gtest.h>

namespace mivo {
namespace {

TEST(AsciiTest, OnlyTheLettersAToZChange) {
  const struct {
    std::uint8_t in, out;
  } cases[] = {
      {'a', 'A'}, {'z', 'Z'}, {'m', 'M'}, {'A', 'A'}, {'Z', 'Z'},
      {'`', '`'}, {'{', '{'}, {'@', '@'}, {'[', '['}, {'0', '0'},
      // Control codes and code page 437's upper half stay as they are.
      {0x00, 0x00}, {0x81, 0x81}, {0x84, 0x84}, {0xA4, 0xA4}, {0xE1, 0xE1}, {0xFF, 0xFF},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AsciiUpper(c.in), c.out) << int{c.in};
    EXPECT_EQ(AsciiUpper(static_cast<char>(c.in)), static_cast<char>(c.out)) << int{c.in};
  }
}

TEST(AsciiTest, SameIgnoringCase) {
  EXPECT_TRUE(SameIgnoringCase("mvo1.ans", "MVO1.Ans"));
  EXPECT_TRUE(SameIgnoringCase("", ""));
  EXPECT_FALSE(SameIgnoringCase("mvo1.ans", "mvo1.an"));
  EXPECT_FALSE(SameIgnoringCase("\x81", "\x9A"));  // code page 437's u and U umlaut differ
  EXPECT_FALSE(SameIgnoringCase("[", "{"));
}

}  // namespace
}  // namespace mivo
