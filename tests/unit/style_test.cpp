/*
 * Checks how ParseColour turns a colour's text into a screen attribute, how LoadStyle fills a
 * Style from key = value lines, and how many rows PageRows then leaves for the page. The tests
 * write a style file and its banner to a temporary directory, load them and look at the fields. In
 * both cases checked, the page gets 22 rows less the banner's.
 */
#include "compose/style.h"

#include <gtest/gtest.h>

#include "compose/cp437_text.h"
#include "compose/layout.h"
#include "support/picture_files.h"
#include "support/temp_dir.h"

namespace mivo::compose {
namespace {

using mivo::testing::TempDir;

TEST(StyleTest, ColoursByNumberOrNameOnABackground) {
  struct Case {
    const char* value;
    int attribute;
  };
  // The attribute is background * 16 + foreground: white on blue is 1 * 16 + 15 = 0x1F. Yellow is
  // 14, too big for the three background bits, so it is refused there though it is a valid
  // foreground.
  const Case cases[] = {{"14", 0x0E},          {"yellow", 0x0E},     {"Light Gray", 0x07},
                        {"light_grey", 0x07},  {"white on blue", 0x1F}, {"0 on 7", 0x70},
                        {"15 ON 4", 0x4F},     {"purple", -1},       {"16", -1},
                        {"white on yellow", -1}, {"", -1}};
  for (const Case& c : cases) EXPECT_EQ(ParseColour(c.value), c.attribute) << c.value;
}

TEST(StyleTest, AFileOverTheDefaultsWithABannerWhoseRowsComeOffThePage) {
  ASSERT_TRUE(UseUtf8CharacterType());
  TempDir dir;
  // Two rows, then Ctrl-Z, which ends the text: what follows it must not reach the banner.
  dir.Put("art/banner.ans", "\x1B[1;33m  THE NEWS\r\n\x1B[0;36m\xC4\xC4\xC4\xC4\r\n\x1A trailer");
  dir.Put("art/style.cfg",
          "\xEF\xBB\xBF# comment\r\n; another\n\nheading = light red\nHEADER = white on blue\n"
          "header_text = \"Caf\xC3\xA9 \xE2\x80\x93 BBS\"\nbanner = banner.ans\nmargin = 4\n");
  Style style;
  std::string error;
  // The banner's name is taken from the style file's own directory, art.
  ASSERT_TRUE(LoadStyle(dir.Host("art/style.cfg"), style, &error)) << error;
  EXPECT_EQ(style.heading, 0x0C);
  EXPECT_EQ(style.header, 0x1F);
  EXPECT_EQ(style.text, Style{}.text);
  // The UTF-8 text becomes code page 437: the accented e is byte 0x82 there, and the long dash,
  // which that page lacks, turns into a hyphen.
  EXPECT_EQ(style.header_text, "Caf\x82 - BBS");
  EXPECT_EQ(style.margin, 4);
  EXPECT_EQ(style.banner.find("trailer"), std::string::npos);
  EXPECT_EQ(style.banner_rows, 2);
  EXPECT_EQ(PageRows(style), 20);
}

TEST(StyleTest, PicturesRowsTheirTextsColourAndAPictureAsTheBanner) {
  TempDir dir;
  Style defaults;
  EXPECT_EQ(defaults.image_rows, 10);
  EXPECT_EQ(defaults.Of(Ink::kCaption), defaults.date);
  // A wide logo: 79 columns, as many rows as its shape asks, from row 2.
  testing::Rgba logo(160, 40);
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 160; ++x) logo.Set(x, y, x < 80 ? 0xAA0000 : 0x0000AA);
  dir.Put("logo.png", testing::PngFile(logo));
  dir.Put("style.cfg", "date = brown\nimage_rows = 0\nbanner = logo.png\n");
  Style style;
  std::string error;
  ASSERT_TRUE(LoadStyle(dir.Host("style.cfg"), style, &error)) << error;
  EXPECT_EQ(style.image_rows, 0);
  EXPECT_EQ(style.Of(Ink::kCaption), 0x06) << "the date's colour, as the style gives it";
  // The extra row is the page line above the picture, so the picture fills rows 2 to 11. Its
  // height is 79 * 40 / 160 = 19.75 column widths, or 9.9 cells twice as high as wide, rounded to
  // 10.
  EXPECT_EQ(style.banner_rows, 1 + 10);  // 160 x 40 on 79 columns: 10 rows (cells 1 x 2)
  EXPECT_EQ(style.banner.substr(0, 6), "\x1B[2;1H");
  EXPECT_NE(style.banner.find("\x1B[11;1H"), std::string::npos);
  EXPECT_EQ(style.banner.find("\x1B[12;"), std::string::npos);
  // Solid colours: a full block in the foreground or a blank on the background.
  const auto shows = [&](char ansi) {
    return style.banner.find(std::string("\x1B[0;3") + ansi + ";") != std::string::npos ||
           style.banner.find(std::string(";4") + ansi + "m") != std::string::npos;
  };
  EXPECT_TRUE(shows('1')) << "red: PC 4, ANSI 1";
  EXPECT_TRUE(shows('4')) << "blue: PC 1, ANSI 4";
  EXPECT_FALSE(shows('2') || shows('3') || shows('5') || shows('6') || shows('7'));
  EXPECT_EQ(PageRows(style), 11);
  // A tall picture takes at most 11 rows under the page line.
  dir.Put("tall.png", testing::PngFile(testing::Rgba(10, 400)));
  dir.Put("style.cfg", "caption = white on blue\nbanner = tall.png\nimage_rows = 21\n");
  ASSERT_TRUE(LoadStyle(dir.Host("style.cfg"), style, &error)) << error;
  // By its shape alone, 10 x 400 on 79 columns would take 1580 rows.
  EXPECT_EQ(style.banner_rows, 12);
  EXPECT_EQ(style.Of(Ink::kCaption), 0x1F);
  EXPECT_EQ(style.image_rows, 21);
}

TEST(StyleTest, ALineThatMakesNoSenseIsNamedWithItsNumber) {
  TempDir dir;
  struct Case {
    const char* file;
    const char* said;
  };
  // The second text only has to occur in the error. Lines count from 1, so the bad colour after a
  // good first line is reported at 2.
  const Case cases[] = {
      {"text = 7\nlink = pink\n", "style.cfg:2: colour of link: 'pink'"},
      {"colour: red\n", "style.cfg:1: not key = value"},
      {"font = vga\n", "style.cfg:1: unknown key 'font'"},
      {"margin = 30\n", "style.cfg:1: margin: '30' is not 0 to 20"},
      {"banner = none.ans\n", "none.ans: cannot be read"},
      {"banner = tall.ans\n", "style.cfg:1: banner "},
      {"image_rows = 22\n", "style.cfg:1: image_rows: '22' is not 0 to 21"},
      {"caption = 99\n", "style.cfg:1: colour of caption: '99'"},
      {"banner = broken.png\n", "style.cfg:1: banner "},
  };
  std::string tall;
  // A text banner of 14 rows is refused, where a tall picture is held to the rows allowed.
  for (int i = 0; i < 14; ++i) tall += "row\r\n";
  dir.Put("tall.ans", tall);
  dir.Put("broken.png", testing::PngHeaderOnly(4, 4));
  for (const Case& c : cases) {
    dir.Put("style.cfg", c.file);
    Style style;
    std::string error;
    EXPECT_FALSE(LoadStyle(dir.Host("style.cfg"), style, &error)) << c.file;
    EXPECT_NE(error.find(c.said), std::string::npos) << error;
  }
  Style style;
  std::string error;
  // With no style file there is no line to number, so the error gives only the file.
  EXPECT_FALSE(LoadStyle(dir.Host("missing.cfg"), style, &error));
  EXPECT_NE(error.find("missing.cfg: cannot be read"), std::string::npos) << error;
}

}  // namespace
}  // namespace mivo::compose
