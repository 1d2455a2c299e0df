/*
 * Checks how Markdown and plain text become screen pages, from the parsed text down to the bytes
 * of a page file. ReadMarkdown or ReadPlainText fills a Document, LayOut sets it as lines under a
 * Style, Paginate cuts the lines into pages of a given number of rows, and PageFile writes one
 * page with its cursor moves and colours. A Line holds its characters and, in step with them, one
 * attribute byte per character; its flags tell Paginate where a page must or must not break.
 * Expected texts are CP437 bytes, so \xC4 and \xB3 are box-drawing lines and not letters.
 */
#include "compose/layout.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "compose/block_art.h"
#include "compose/cp437_text.h"
#include "compose/markdown.h"
#include "compose/picture.h"
#include "compose/sources.h"

namespace mivo::compose {
namespace {

// Keeps the characters alone. Attributes and page flags are lost here, so tests about colour look
// at the lines themselves.
std::vector<std::string> Texts(const std::vector<Line>& lines) {
  std::vector<std::string> texts;
  for (const Line& line : lines) texts.push_back(line.chars);
  return texts;
}

// Runs text through reading and layout without paging. A failed read is reported but does not stop
// the test, so the comparison that follows may fail as well.
std::vector<std::string> MarkdownLines(const std::string& markdown, const Style& style = {}) {
  Document document;
  std::string error;
  EXPECT_TRUE(ReadMarkdown(markdown, document, &error)) << error;
  return Texts(LayOut(document, style));
}

TEST(LayoutTest, WrapsBetweenWordsAndBreaksWordsLongerThanALine) {
  struct Case {
    const char* text;
    int width;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"one two three", 7, {"one two", "three"}},
      {"one two three", 13, {"one two three"}},     // exactly full
      {"one  two   three", 80, {"one two three"}},  // blanks run together
      {"  lead and trail  ", 80, {"lead and trail"}},
      {"abcdefghij", 4, {"abcd", "efgh", "ij"}},  // a long word broken
      {"ab abcdefghij x", 4, {"ab", "abcd", "efgh", "ij x"}},
      {"hard\nbreak", 80, {"hard", "break"}},
      {"", 10, {}},
  };
  for (const Case& c : cases) {
    const std::string chars = c.text;
    // Wrap takes one attribute per character, so the string of attributes is made as long as the
    // text. In the case of width 4, the long word starts a line of its own and is cut into fours,
    // and its rest, ij, still shares a line with x.
    const std::vector<Line> lines = Wrap(chars, std::string(chars.size(), '\x07'), c.width);
    EXPECT_EQ(Texts(lines), c.lines) << c.text;
    for (const Line& line : lines) {
      EXPECT_LE(static_cast<int>(line.chars.size()), c.width) << c.text;
      EXPECT_EQ(line.attrs.size(), line.chars.size()) << c.text;
    }
  }
}

// The blank at which the line breaks is dropped together with its attribute: the \x07 in fourth
// place appears in neither line.
TEST(LayoutTest, KeepsEachWordsColourAcrossTheWrap) {
  const std::string chars = "red blue";
  const std::string attrs = "\x04\x04\x04\x07\x01\x01\x01\x01";
  const std::vector<Line> lines = Wrap(chars, attrs, 4);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].attrs, "\x04\x04\x04");
  EXPECT_EQ(lines[1].attrs, "\x01\x01\x01\x01");
}

// The rule under a level 1 title is as long as the title, five for Title. A quote puts one bar per
// level, and an empty quoted line keeps its bar without a blank after it. A link is followed by
// its address in parentheses, but an address that is its own text is shown once.
TEST(LayoutTest, MarkdownBlocksHaveTheirMarginBarsIndentsAndRules) {
  EXPECT_EQ(
      MarkdownLines("# Title\n\nText *with* **marks**.\n"),
      (std::vector<std::string>{"  Title", "  \xC4\xC4\xC4\xC4\xC4", "", "  Text with marks."}));
  EXPECT_EQ(MarkdownLines("- one\n- two\n  1. a\n  2. b\n"),
            (std::vector<std::string>{"  \xF9 one", "  \xF9 two", "    1. a", "    2. b"}));
  EXPECT_EQ(MarkdownLines("> quoted\n>\n> > deeper\n"),
            (std::vector<std::string>{"  \xB3 quoted", "  \xB3", "  \xB3 \xB3 deeper"}));
  EXPECT_EQ(MarkdownLines("See [the site](https://x.org) or <https://y.org>.\n"),
            (std::vector<std::string>{"  See the site (https://x.org) or https://y.org."}));
  // A list item's continuation lines hang under its text.
  const std::string item = "- " + std::string(72, 'w') + " tail\n";
  // Margin, bullet and blank take four columns, so the 72 letters end at column 76. A blank and
  // tail would need 81 of the 79 columns and go to the next line.
  EXPECT_EQ(MarkdownLines(item),
            (std::vector<std::string>{"  \xF9 " + std::string(72, 'w'), "    tail"}));
}

TEST(LayoutTest, RawHtmlNestsInTheMarkdownAroundIt) {
  // The HTML's list goes on the Markdown item's nesting, its first item right
  // under the line it belongs to; preformatted text keeps its markup's text.
  EXPECT_EQ(MarkdownLines("- two\n\n  <ul><li>a<ul><li>b</li><li>c</li></ul></li></ul>\n\n"
                          "> <pre>x <b>bold</b>\n>   y</pre>\n"),
            (std::vector<std::string>{"  \xF9 two", "    \xF9 a", "      \xF9 b", "      \xF9 c",
                                      "", "  \xB3 x bold", "  \xB3   y"}));
}

// A column is as wide as its widest cell plus a blank on each side: Value makes seven, and 10
// makes four. A word of 80 letters cannot be fitted into a box, so its table becomes records of
// header and cell; the long cell goes under its label and is cut at 77, the 79 columns less the
// margin of two, which leaves xxx.
TEST(LayoutTest, GithubTablesAreBoxedWithinTheLineOrSetAsRecords) {
  struct Case {
    const char* what;
    std::string markdown;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"aligned columns",
       "| Key | Value | N |\n|---|:---:|--:|\n| a | 1 | 10 |\n| bb | two | 3 |\n",
       {"  \xDA\xC4\xC4\xC4\xC4\xC4\xC2\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC2\xC4\xC4\xC4\xC4\xBF",
        "  \xB3 Key \xB3 Value \xB3  N \xB3",
        "  \xC6\xCD\xCD\xCD\xCD\xCD\xD8\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xD8\xCD\xCD\xCD\xCD\xB5",
        "  \xB3 a   \xB3   1   \xB3 10 \xB3", "  \xB3 bb  \xB3  two  \xB3  3 \xB3",
        "  \xC0\xC4\xC4\xC4\xC4\xC4\xC1\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC1\xC4\xC4\xC4\xC4\xD9"}},
      {"too wide even wrapped: records",
       "| Key | Value |\n|---|---|\n| a | " + std::string(80, 'x') + " |\n| b | 2 |\n",
       {"  Key: a", "  Value:", "  " + std::string(77, 'x'), "  xxx", "", "  Key: b",
        "  Value: 2"}},
  };
  for (const Case& c : cases) EXPECT_EQ(MarkdownLines(c.markdown), c.lines) << c.what;

  // Cells wrapped inside their columns, rows ruled apart, nothing past 79.
  std::string words;
  // 150 characters in short words: too long for one line, yet easily wrapped inside a column, so
  // the table stays a box.
  for (int i = 0; i < 30; ++i) words += "word ";
  const std::vector<std::string> wrapped =
      MarkdownLines("| a | b |\n|---|---|\n| " + words + "| short |\n| x | y |\n");
  ASSERT_GT(wrapped.size(), 6u);
  for (const std::string& line : wrapped) EXPECT_LE(line.size(), 79u) << line;
  EXPECT_EQ(wrapped[3].find("\xB3 word word"), 2u);
  // The search starts past the left border at column 2 and so finds the bar between the two
  // columns.
  const std::size_t bar = wrapped[3].find('\xB3', 3);
  // The top and bottom borders are left out, and the rules between rows are passed over because
  // they do not begin with a plain bar.
  for (std::size_t i = 1; i + 1 < wrapped.size(); ++i) {
    if (wrapped[i][2] == '\xB3') {
      EXPECT_EQ(wrapped[i][bar], '\xB3') << i;  // columns line up
    }
  }
  // Only a rule between body rows begins this way; the one under the header is a double line and
  // begins with \xC6\xCD.
  EXPECT_NE(std::find_if(wrapped.begin(), wrapped.end(),
                         [](const std::string& l) { return l.starts_with("  \xC3\xC4"); }),
            wrapped.end());
}

TEST(LayoutTest, GithubsOtherExtensionsFrontMatterAndInlineCode) {
  struct Case {
    const char* what;
    std::string markdown;
    std::vector<std::string> lines;
  };
  // Without its backticks the code is 39 characters long, 30 and 9. After 40 letters and a blank
  // it would end at 80, past the 77 columns beside the margin. Plain wrapping would leave the run
  // of c on the first line, where it ends at 71, so the expected lines show that the code moved as
  // one piece.
  const std::string code = "`" + std::string(30, 'c') + " and more`";
  const Case cases[] = {
      {"task items", "- [ ] todo\n- [x] done\n", {"  [ ] todo", "  [\xFB] done"}},
      {"strikethrough", "~~gone~~ and ~one~\n", {"  ~gone~ and ~one~"}},
      {"autolinks",
       "See www.example.org or https://x.org/a or a@b.org.\n",
       {"  See www.example.org or https://x.org/a or a@b.org."}},
      {"links that are not the web's",
       "[run](javascript:alert(1)) [f](file:///etc) [r](/a)\n",
       {"  run f r"}},
      {"front matter",
       "---\nlayout: page\ntitle: \"Menu\"\ntags:\n  - a\n---\n\nBody\n",
       {"  Menu", "  \xC4\xC4\xC4\xC4", "", "  Body"}},
      {"an unclosed --- is a thematic break", "---\nlayout: page\n", {"  layout: page"}},
      {"lines that are not key: value", "---\nJust text\n---\n", {"  Just text"}},
      {"inline code that fits stays whole",
       std::string(40, 'w') + " " + code + "\n",
       {"  " + std::string(40, 'w'), "  " + code.substr(1, code.size() - 2)}},
  };
  for (const Case& c : cases) EXPECT_EQ(MarkdownLines(c.markdown), c.lines) << c.what;
}

// Beside the margin there is room for 77 characters: 76 of the line are kept, and the last column
// takes the \xAF that marks the cut.
TEST(LayoutTest, CodeIsNeverWrappedButCutAtTheEdge) {
  const std::string long_line(100, 'x');
  const std::vector<std::string> lines = MarkdownLines("```\n" + long_line + "\n\tt\n```\n");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "  " + std::string(76, 'x') + "\xAF");
  EXPECT_EQ(lines[0].size(), static_cast<std::size_t>(kPageColumns));
  EXPECT_EQ(lines[1], "      t");  // a tab to the next multiple of four
}

// A quote level takes a bar and a blank, so 60 levels alone would fill 120 columns. The nesting
// has to give way for the text to have room within 79.
TEST(LayoutTest, NoLineIsWiderThan79ColumnsHoweverDeepTheNesting) {
  std::string deep;
  for (int i = 0; i < 60; ++i) deep += "> ";
  deep += std::string(200, 'q') + "\n";
  for (const std::string& line : MarkdownLines(deep)) EXPECT_LE(line.size(), 79u);
  Style wide;
  wide.margin = 20;
  for (const std::string& line : MarkdownLines("- - - - - - - - - - - - - - - - x\n", wide))
    EXPECT_LE(line.size(), 79u);
}

// Builds a line by hand for Paginate and PageFile. The attributes are filled to the length of the
// text, because the two strings are read in step.
Line L(const char* text, bool keep = false, bool starts = false) {
  Line line;
  line.chars = text;
  line.attrs.assign(line.chars.size(), '\x07');
  line.keep_with_next = keep;
  line.starts_page = starts;
  return line;
}

std::vector<std::vector<std::string>> PageTexts(const std::vector<Page>& pages) {
  std::vector<std::vector<std::string>> texts;
  for (const Page& page : pages) texts.push_back(Texts(page.lines));
  return texts;
}

// A line with keep_with_next stays with what follows it, and blanks do not count as something
// following. With five rows, a, b, H, a blank and c would fill the page, but only one line of text
// would stand under H, so H goes over; at the end of the document one such line is enough.
TEST(LayoutTest, PagesBreakBetweenLinesNeverAfterAHeadingNorOnBlanks) {
  struct Case {
    const char* what;
    std::vector<Line> lines;
    int rows;
    std::vector<std::vector<std::string>> pages;
  };
  const Case cases[] = {
      {"full pages", {L("a"), L("b"), L("c")}, 2, {{"a", "b"}, {"c"}}},
      {"a heading at the foot goes over",
       {L("a"), L(""), L("H", true), L("b"), L("c")},
       3,
       {{"a"}, {"H", "b", "c"}}},
      {"a heading goes with two lines of what follows",
       {L("a"), L("b"), L("H", true), L(""), L("c"), L("d"), L("e")},
       5,
       {{"a", "b"}, {"H", "", "c", "d", "e"}}},
      {"one line after it is enough at the end",
       {L("a"), L("b"), L("H", true), L("c")},
       4,
       {{"a", "b", "H", "c"}}},
      {"a ruled heading goes over whole",
       {L("a"), L("H", true), L("-", true), L("b")},
       3,
       {{"a"}, {"H", "-", "b"}}},
      {"a heading that fits stays", {L("a"), L("H", true), L("b")}, 3, {{"a", "H", "b"}}},
      {"a line that starts a page", {L("a"), L("b", false, true)}, 5, {{"a"}, {"b"}}},
      {"no blank at a page's top or foot",
       {L("a"), L("b"), L(""), L("c"), L("")},
       2,
       {{"a", "b"}, {"c"}}},
      {"a page break at the top makes no empty page",
       {L("a", false, true), L("b")},
       5,
       {{"a", "b"}}},
      {"a heading taller than a page still goes on",
       {L("x"), L("H1", true), L("H2", true), L("H3", true), L("b")},
       3,
       {{"x", "H1", "H2"}, {"H3", "b"}}},
  };
  // Blanks at the place of a break are dropped, so a page may be shorter than its rows. Three
  // headings and their text need four rows; on a page of three the rule has to yield, and the
  // break falls after H2.
  for (const Case& c : cases) EXPECT_EQ(PageTexts(Paginate(c.lines, c.rows)), c.pages) << c.what;
}

TEST(LayoutTest, ThematicBreaksStartPagesLevelOneHeadingsOnlyPastHalfAPage) {
  Document document;
  ASSERT_TRUE(ReadMarkdown("# One\n\ntext\n\n---\n\nafter\n\n# Two\n\nmore\n", document, nullptr));
  std::vector<Page> pages = Paginate(LayOut(document, Style{}), 21);
  EXPECT_EQ(PageTexts(pages), (std::vector<std::vector<std::string>>{
                                  {"  One", "  \xC4\xC4\xC4", "", "  text"},
                                  {"  after", "", "  Two", "  \xC4\xC4\xC4", "", "  more"}}));
  // The page is named after its heading although that is not its first line.
  EXPECT_EQ(pages[1].Name(), "Two");
  // Past half a page (eleven of 21 rows), a level 1 heading starts the next.
  std::string full;
  // Six paragraphs with five blanks between them make the eleven rows.
  for (int i = 0; i < 6; ++i) full += "p" + std::to_string(i) + "\n\n";
  document = Document{};
  ASSERT_TRUE(ReadMarkdown(full + "# Two\n\nmore\n", document, nullptr));
  pages = Paginate(LayOut(document, Style{}), 21);
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(pages[0].lines.size(), 11u);
  EXPECT_EQ(pages[1].Name(), "Two");
  document = Document{};
  // Taking off the last four characters removes p5 and its two line ends. Five paragraphs, their
  // four blanks and the blank before the heading are ten rows.
  ASSERT_TRUE(ReadMarkdown(full.substr(0, full.size() - 4) + "# Two\n\nmore\n", document, nullptr));
  EXPECT_EQ(Paginate(LayOut(document, Style{}), 21).size(), 1u);  // ten rows: half, not more
}

TEST(LayoutTest, APageFileIsItsLinesFromRowTwoWithTheHeaderOnRowOne) {
  Style style;
  style.header_text = "Mivo BBS";
  // Yellow on blue: the low half E becomes bold and 33, the high half 1 becomes background 44.
  style.header = 0x1E;
  Page page;
  page.lines = {L("  first"), L(""), L("  third")};
  page.lines[2].attrs = std::string(7, '\x0E');
  EXPECT_EQ(PageFile(page, style, HeaderColumn(12)),
            "\x1B[1;23H\x1B[0;1;33;44mMivo BBS\x1B[2;1H\x1B[0;37;40m  first\r\n\r\n"
            "  \x1B[0;1;33;40mthird\r\n\x1A");  // blanks take no colour of their own
  // Column 0 stands for no header, so the file begins with the move to the first text row.
  EXPECT_EQ(PageFile(page, style, 0).substr(0, 6), "\x1B[2;1H");
  style.banner = "BANNER\r\nROW 2\r\n";
  style.banner_rows = 2;
  // The text starts below the banner and ends on the same screen row as without one: 20 rows from
  // row 3 and 21 rows from row 2 both end on row 22.
  EXPECT_EQ(PageRows(style), 20);
  EXPECT_EQ(PageFile(page, style, 0).substr(0, 25), "BANNER\r\nROW 2\r\n\x1B[0m\x1B[3;1H");
  EXPECT_EQ(PageRows(Style{}), 21);
  // The page line "Page (n) of (n)" from column 5, then a blank.
  EXPECT_EQ(HeaderColumn(1), 23);
  // Room is kept for two digits at least. Page (99) of (99) is 17 characters long and ends at
  // column 21, so the header starts at 23; a third digit in both numbers moves it by two, and a
  // fourth to 27.
  EXPECT_EQ(HeaderColumn(99), 23);
  EXPECT_EQ(HeaderColumn(100), 25);
  EXPECT_NE(PageFile(page, style, HeaderColumn(1000)).find("\x1B[1;27H"), std::string::npos);
}

// A document of `lines` lines of text, then a picture (4 x 4, white with a
// blue right edge) with its text.
Document TextThenPicture(int lines, const std::string& text = "the caption") {
  Document document;
  Block paragraph;
  for (int i = 0; i < lines; ++i)
    paragraph.spans.push_back(Span{"line" + std::to_string(i + 1) + "\n", Ink::kText});
  document.Add(paragraph);
  auto picture = std::make_shared<Picture>();
  picture->width = picture->height = picture->source_width = picture->source_height = 4;
  picture->rgb.assign(4 * 4 * 3, 0xFF);
  for (int y = 0; y < 4; ++y) {
    // Pixels lie row by row, three bytes each, so the last pixel of row 0 is bytes 9 to 11. Red
    // and green are cleared and blue is set to AA.
    picture->rgb[(y * 4 + 3) * 3 + 0] = picture->rgb[(y * 4 + 3) * 3 + 1] = 0x00;
    picture->rgb[(y * 4 + 3) * 3 + 2] = 0xAA;
  }
  Block figure;
  figure.kind = Block::Kind::kPicture;
  figure.picture = picture;
  figure.picture_text = text;
  document.Add(figure);
  return document;
}

TEST(LayoutTest, APictureStaysWholeOnAPageMovingOrShrinking) {
  struct Case {
    const char* what;
    int text_lines;
    int image_rows;
    int banner_rows;
    std::vector<int> figure_lines_on;  // each page's lines of the picture and its text
  };
  // A page has 21 rows without a banner. After 15 lines and a blank, 11 more rows do not fit, and
  // moving wastes few, so the picture moves. After 5 lines and a blank, 15 rows are left: the
  // picture shrinks to 14 with its text under it. Under a banner of 12 rows a page has 10, which
  // leaves the picture 9.
  const Case cases[] = {
      {"it fits after the text", 5, 10, 0, {11}},
      {"it moves when moving leaves less than half the page", 15, 10, 0, {0, 11}},
      {"it shrinks to the room when moving would leave more than half", 5, 20, 0, {15}},
      {"at most a page, under a banner", 0, 21, 12, {10}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Style style;
    style.image_rows = c.image_rows;
    style.banner_rows = c.banner_rows;
    const std::vector<Page> pages =
        Paginate(LayOut(TextThenPicture(c.text_lines), style), PageRows(style));
    std::vector<int> figure_lines;
    for (const Page& page : pages) {
      EXPECT_LE(static_cast<int>(page.lines.size()), PageRows(style));
      int n = 0;
      // The flag covers the art and the text under it but not the blank before them: ten rows of
      // art count as 11.
      for (const Line& line : page.lines) n += line.figure ? 1 : 0;
      figure_lines.push_back(n);
      if (n > 0) {  // the text under the picture, in the date's colour
        EXPECT_EQ(page.lines.back().chars, "  the caption");
        EXPECT_EQ(page.lines.back().attrs[2], static_cast<char>(style.date));
      }
    }
    EXPECT_EQ(figure_lines, c.figure_lines_on);
  }
}

TEST(LayoutTest, APicturesCellsAreItsOwnToTheLastColouredBlank) {
  Style style;
  style.caption = 0x0C;
  style.image_rows = 2;
  const std::vector<Line> lines = LayOut(TextThenPicture(1, "a b"), style);
  ASSERT_EQ(lines.size(), 5u);  // text, blank, two rows of art, the text
  for (int row : {2, 3}) {
    const Line& art = lines[row];
    EXPECT_EQ(art.chars.size(), 2u + 4u) << "the margin, then 4 columns for 2 rows";
    // Bit 7 of a text attribute can mean blinking, so the art has to do with the eight dark
    // backgrounds.
    for (std::size_t i = 2; i < art.chars.size(); ++i)
      EXPECT_LT(static_cast<unsigned char>(art.attrs[i]), 0x80u);
    EXPECT_FALSE(art.Blank());
  }
  EXPECT_EQ(lines[4].attrs, std::string("\x07\x07\x0C\x0C\x0C"));
  // The picture's blanks on the blue edge keep their colour at the line's end.
  Page page;
  page.lines = {lines[2]};
  // A blank with a coloured background is part of the picture, so it must not be trimmed from the
  // end of the line as other blanks may be.
  const std::string file = PageFile(page, style, 0);
  EXPECT_NE(file.find(";44m"), std::string::npos) << file;
  // Pictures off: the text alone stays.
  style.image_rows = 0;
  // The caption goes with its picture; what stays is the paragraph.
  EXPECT_EQ(Texts(LayOut(TextThenPicture(1, "a b"), style)), (std::vector<std::string>{"  line1"}));
}

TEST(LayoutTest, PlainTextParagraphsAreSetAtBlankLines) {
  Document document;
  // A line of nothing but blanks separates paragraphs like an empty one, and the two together make
  // a single blank line. Both kinds of line end are read.
  ASSERT_TRUE(ReadPlainText("one\r\ntwo\r\n\r\n  \r\nthree\n", document, nullptr));
  EXPECT_EQ(Texts(LayOut(document, Style{})),
            (std::vector<std::string>{"  one two", "", "  three"}));
  std::string error;
  EXPECT_FALSE(ReadPlainText("ok\xFF", document, &error));
  // Bytes are counted from 0: o and k come first, so the bad one is byte 2.
  EXPECT_EQ(error, "not UTF-8 at byte 2");
}

}  // namespace
}  // namespace mivo::compose
