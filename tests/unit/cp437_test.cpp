/*
 * Checks the code page 437 tables in both directions, from byte to Unicode and UTF-8 and from
 * Unicode back to byte, and the PC to ANSI colour order. Low codes have two readings: as bytes to
 * show they are glyphs, while typed control characters keep their own values on the way back.
 */
#include "base/cp437.h"

#include <gtest/gtest.h>

#include <set>

namespace mivo {
namespace {

struct GlyphCase {
  std::uint8_t code;
  char32_t unicode;
  const char* utf8;
};

TEST(Cp437Test, KnownGlyphs) {
  const GlyphCase cases[] = {
      {0x00, U' ', " "},
      {0x01, U'\u263A', "\xE2\x98\xBA"},
      {0x07, U'\u2022', "\xE2\x80\xA2"},
      {0x1F, U'\u25BC', "\xE2\x96\xBC"},
      {'A', U'A', "A"},
      {0x7F, U'\u2302', "\xE2\x8C\x82"},
      {0x80, U'\u00C7', "\xC3\x87"},
      {0xB0, U'\u2591', "\xE2\x96\x91"},
      {0xB3, U'\u2502', "\xE2\x94\x82"},
      {0xC9, U'\u2554', "\xE2\x95\x94"},
      {0xDB, U'\u2588', "\xE2\x96\x88"},
      {0xE1, U'\u00DF', "\xC3\x9F"},
      {0xE2, U'\u0393', "\xCE\x93"},
      {0xFE, U'\u25A0', "\xE2\x96\xA0"},
      {0xFF, U'\u00A0', "\xC2\xA0"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Cp437ToUnicode(c.code), c.unicode) << int(c.code);
    EXPECT_EQ(Cp437ToUtf8(c.code), c.utf8) << int(c.code);
  }
}

TEST(Cp437Test, EveryCodeIsADistinctPrintableGlyph) {
  std::set<char32_t> seen;
  // Code 0 is left out because it shows as a blank, the same as code 32, and would count as a
  // duplicate.
  for (int i = 1; i < 256; ++i) {
    const char32_t u = Cp437ToUnicode(static_cast<std::uint8_t>(i));
    EXPECT_TRUE(u >= 0x20 && u != 0x7F && !(u >= 0x80 && u < 0xA0)) << i;
    EXPECT_TRUE(seen.insert(u).second) << "duplicate at " << i;
    EXPECT_FALSE(Cp437ToUtf8(static_cast<std::uint8_t>(i)).empty());
  }
}

TEST(Cp437Test, PcToAnsiColourSwapsRedAndBlue) {
  // Bits 0 and 2 change places: 1 becomes 4 and 3 becomes 6, while 5 has both and stays. Bit 3 is
  // kept, so 9 becomes 12.
  const int expected[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
  for (int pc = 0; pc < 16; ++pc) EXPECT_EQ(PcToAnsiColour(pc), expected[pc]) << pc;
}

}  // namespace
}  // namespace mivo

namespace mivo {
namespace {

TEST(Cp437Test, UnicodeToCp437InvertsTheTableAndKeepsAscii) {
  for (int i = 1; i < 256; ++i) {
    if (i < 32 || i == 127) continue;  // typed control codes stay control codes
    EXPECT_EQ(UnicodeToCp437(Cp437ToUnicode(static_cast<std::uint8_t>(i))), i) << i;
  }
  EXPECT_EQ(UnicodeToCp437(U'\r'), 13);
  EXPECT_EQ(UnicodeToCp437(0x7F), 127);
  EXPECT_EQ(UnicodeToCp437(U'\u263A'), 1);
  // A character outside the page gives -1, which no byte value can be mistaken for.
  EXPECT_EQ(UnicodeToCp437(U'\u20AC'), -1);  // euro sign
  EXPECT_EQ(UnicodeToCp437(0x1F600), -1);
}

}  // namespace
}  // namespace mivo
