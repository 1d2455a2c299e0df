#include "compose/cp437_text.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>

namespace mivo::compose {
namespace {

// As cron starts the program: the C locale, from which it takes its own
// character type.
class Cp437TextTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    setenv("LC_ALL", "C", 1);
    std::setlocale(LC_ALL, "");
    ASSERT_TRUE(UseUtf8CharacterType());
  }
};

struct TextCase {
  const char* utf8;
  const char* cp437;
};

TEST_F(Cp437TextTest, CharactersOfTheCodePageKeepTheirByteTheRestAreSpeltNearest) {
  const TextCase cases[] = {
      // In code page 437: their own byte.
      {"\xC3\xA9", "\x82"},                      // e acute
      {"\xC3\xBC", "\x81"},                      // u umlaut
      {"\xC3\x9F", "\xE1"},                      // sharp s
      {"\xC2\xBD", "\xAB"},                      // one half
      {"\xC2\xA3", "\x9C"},                      // pound
      {"\xE2\x94\x80\xE2\x94\x82", "\xC4\xB3"},  // box drawing
      // Not in it: the nearest spelling.
      {"\xE2\x80\x9C"
       "a"
       "\xE2\x80\x9D",
       "\"a\""},  // double quotes
      {"\xE2\x80\x98"
       "b"
       "\xE2\x80\x99",
       "'b'"},                  // single quotes
      {"\xE2\x80\x93", "-"},    // en dash
      {"\xE2\x80\x94", "-"},    // em dash
      {"\xE2\x80\xA6", "..."},  // ellipsis
      {"\xE2\x82\xAC", "EUR"},  // euro
      {"\xC5\x91", "o"},        // o double acute
      {"\xC5\x82", "l"},        // l stroke
      {"\xC5\x81"
       "\xC3\xB3"
       "d"
       "\xC5\xBA",
       "L\xA2"
       "dz"},                              // Lodz: o acute is in the page
      {"e\xCC\x81", "\x82"},               // a combining accent joins its letter: e acute
      {"q\xCC\x83", "q"},                  // one no letter has drops, the letter stays
      {"\xE2\x80\xA2 item", "\xF9 item"},  // a bullet, never the BEL its PC glyph is
      // Other scripts: a whole run spelt in Latin, letters the page has among them too.
      {"\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82, \xD0\xBC\xD0\xB8\xD1\x80", "Privet, mir"},
      {"\xCE\xA3\xCE\xBF\xCF\x86\xCE\xAF\xCE\xB1", "Sophia"},  // not CP437's Sigma and phi
      {"\xCF\x80 r\xC2\xB2, \xCE\xA9", "\xE3 r\xFD, \xEA"},    // pi and Omega alone: the page's own
      {"\xE4\xB8\xAD\xE6\x96\x87 \xE4\xBD\xA0\xE5\xA5\xBD",
       "zhong wen ni hao"},  // CJK keeps its blanks
      {"\xE3\x82\xB3\xE3\x83\xBC\xE3\x83\x92\xE3\x83\xBC",
       "kohi"},  // the kana's length mark in the run
      {"\xE2\x80\x9C\xD0\xB4\xD0\xB0\xE2\x80\x9D \xE2\x82\xAC",
       "\"da\" EUR"},             // signs around a run
      {"\xF0\x9F\x98\x80", "?"},  // no spelling at all
      // Never a control byte on a page.
      {"a\tb", "a b"},
      // A control sequence goes whole, as the door's grammar reads it.
      {"a\x1B[2Jb\x1A\x07", "ab"},
      {"\x1B[1;31mred\x1B[0m text", "red text"},
      {"x\x16\x01\x1Fy\x19z\x05!", "xy!"},  // AVATAR's colour, a ^Y repeat
      {"m\x1B[MFA\x0E"
       "after",
       "mafter"},  // a piece of music
      {"cut\x1B[3", "cut"},
      {"\xC2\x9B"
       "x",
       "x"},                   // C1 CSI
      {"\xE2\x98\xBA", ":)"},  // the smiley: its PC byte is 01
      {"\xEF\xBB\xBF"
       "a\xC2\xAD"
       "b",
       "ab"},  // byte-order mark, soft hyphen
      {"\xFF\xC3(",
       "?"
       "?("},  // bad bytes, one mark each
  };
  for (const TextCase& c : cases) EXPECT_EQ(ToCp437(c.utf8), c.cp437) << c.utf8;
}

TEST_F(Cp437TextTest, Utf8IsCheckedByTheStandardsRules) {
  struct Case {
    const char* text;
    bool valid;
    std::size_t bad;
  };
  const Case cases[] = {
      {"plain", true, 0},
      {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", true, 0},
      {"ab\xC3", false, 2},            // cut short
      {"a\xC0\xAF", false, 1},         // overlong
      {"\xED\xA0\x80", false, 0},      // a surrogate
      {"\xF4\x90\x80\x80", false, 0},  // past U+10FFFF
      {"ok\x80", false, 2},            // a lone continuation byte
  };
  for (const Case& c : cases) {
    std::size_t bad = 99;
    EXPECT_EQ(ValidUtf8(c.text, &bad), c.valid) << c.text;
    if (!c.valid) {
      EXPECT_EQ(bad, c.bad) << c.text;
    }
  }
}

}  // namespace
}  // namespace mivo::compose
