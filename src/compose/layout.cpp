/*
 * Turns a document into the door's page files in three stages. LayOut makes each block into lines
 * with their margin, quote bars and list indent; Paginate deals the lines out to pages by the
 * marks they carry; PageFile writes one page as ANSI text. Through it all a line's chars and attrs
 * stay equally long, one attribute to each CP437 byte. A picture's lines also share a pointer to
 * its Figure, so that Paginate can draw the picture again on fewer rows.
 */
#include "compose/layout.h"

#include <algorithm>

#include "base/cp437.h"
#include "compose/block_art.h"
#include "compose/cp437_text.h"
#include "compose/picture.h"
#include "compose/table_layout.h"

namespace mivo::compose {
namespace {

constexpr char kQuoteBarAndBlank[] = "\xB3 ";  // the quote bar
constexpr char kRule = '\xC4';                 // the rule under a level 1 heading
constexpr char kCutMark = '\xAF';              // a code line cut at the edge
constexpr int kTabWidth = 4;
// However deep the nesting, this much of the line is left for the text.
constexpr int kLeastTextWidth = 20;

// Lengthens both strings by the same count; PageFile reads attrs at the index of each char, so a
// line must never grow in one alone.
void Append(Line& line, std::string_view chars, Attribute attr) {
  line.chars += chars;
  line.attrs.append(chars.size(), static_cast<char>(attr));
}

}  // namespace

// What it takes to draw a picture again later, when only its lines are at hand. The caption is
// wrapped once, to width, and kept; only the art changes with the rows.
struct Figure {
  std::shared_ptr<const Picture> picture;
  Line prefix;    // margin, quote bars and indent before each line
  int width = 1;  // the columns after the prefix
  int rows = 1;   // the most rows of block art
  bool centred = false;
  std::vector<Line> caption;  // the text's lines, without the prefix
};

// The caption takes its lines first and the art gets the rest, at least one row: with 12 rows and
// a caption of 2, the art has at most 10. The lines come back without page marks, which the caller
// must set again.
std::vector<Line> FigureLines(const std::shared_ptr<const Figure>& figure, int rows) {
  std::vector<Line> lines;
  const int caption = static_cast<int>(figure->caption.size());
  const int art_rows = std::max(1, std::min(figure->rows, rows - caption));
  int columns = 0, used_rows = 0;
  FitCells(figure->picture->source_width, figure->picture->source_height, figure->width, art_rows,
           columns, used_rows);
  const BlockArt art = DrawBlockArt(*figure->picture, columns, used_rows);
  // Only the art is centred: 61 columns in a width of 79 get 9 blanks before them, while the
  // caption starts right after the prefix.
  const std::size_t pad =
      figure->centred ? static_cast<std::size_t>((figure->width - columns) / 2) : 0;
  for (int row = 0; row < art.rows; ++row) {
    Line line = figure->prefix;
    Append(line, std::string(pad, ' '), 0x07);
    for (int column = 0; column < art.columns; ++column) {
      const ArtCell& cell = art.At(column, row);
      line.chars.push_back(static_cast<char>(cell.glyph));
      line.attrs.push_back(static_cast<char>(cell.attribute));
    }
    line.figure = figure;
    lines.push_back(std::move(line));
  }
  for (const Line& text : figure->caption) {
    Line line = figure->prefix;
    line.chars += text.chars;
    line.attrs += text.attrs;
    line.figure = figure;
    lines.push_back(std::move(line));
  }
  return lines;
}

namespace {

// Appends the blocks' lines to out_ in document order. What one block leaves for the next is held
// in last_ and the two break flags, so a pass serves one document from start to end.
class LayoutPass {
 public:
  LayoutPass(const Style& style, std::vector<Line>& out)
      : style_(style), out_(out), rows_(PageRows(style)) {}

  void Add(const Block& block) {
    switch (block.kind) {
      // Returns before last_ is set, as a break draws nothing itself. Breaks in a row make one,
      // and a break with no line after it has no effect.
      case Block::Kind::kPageBreak: page_break_ = true; return;
      case Block::Kind::kHeading: AddHeading(block); break;
      case Block::Kind::kCode: AddCode(block); break;
      case Block::Kind::kParagraph: AddParagraph(block); break;
      case Block::Kind::kTable: AddTable(block); break;
      case Block::Kind::kPicture: AddPicture(block); break;
    }
    last_ = &block;
  }

 private:
  // Margin, quote bars and the list's indent; on the first line the marker
  // stands at the indent's end.
  Line Prefix(const Block& block, bool first) const {
    Line line;
    Append(line, std::string(static_cast<std::size_t>(style_.margin), ' '), style_.text);
    for (int i = 0; i < block.quote_depth; ++i)
      Append(line, {&kQuoteBarAndBlank[0], 2}, style_.quote);
    // The marker takes its columns out of the indent, so text aligns below it: with an indent of
    // 4, the marker "- " follows 2 blanks, and later lines have 4. A marker wider than the indent
    // gets no blanks before it.
    const int marker = first ? static_cast<int>(block.marker.size()) : 0;
    Append(line, std::string(static_cast<std::size_t>(std::max(0, block.indent - marker)), ' '),
           style_.text);
    if (first) Append(line, block.marker, style_.text);
    // Cuts the prefix at 59 columns, so deep nesting loses bars or indent rather than the text its
    // room.
    const std::size_t most = kPageColumns - kLeastTextWidth;
    if (line.chars.size() > most) {
      line.chars.resize(most);
      line.attrs.resize(most);
    }
    return line;
  }

  // Measured on a prefix for later lines, at most 59 wide, so the result is never below 20. A
  // margin of 1, one quote bar with its blank and an indent of 2 leave 74.
  int TextWidth(const Block& block) const {
    return kPageColumns - static_cast<int>(Prefix(block, false).chars.size());
  }

  // A quote's colour replaces that of plain text only; links, code and emphasis inside a quote
  // keep their own.
  Attribute InkOf(const Block& block, Ink ink) const {
    return block.quote_depth > 0 && ink == Ink::kText ? style_.quote : style_.Of(ink);
  }

  // The one way into out_, so that a waiting break lands on the very next line, whichever block it
  // comes from. That is often the blank line Separate adds: Paginate then turns the page there and
  // drops the blank.
  void Push(Line line) {
    if (page_break_) {
      line.starts_page = true;
      page_break_ = false;
    }
    if (heading_break_) {
      line.starts_page_past_half = true;
      heading_break_ = false;
    }
    out_.push_back(std::move(line));
  }

  // The blank line between blocks; inside a quote it carries the bars.
  void Separate(const Block& block) {
    if (last_ == nullptr || block.tight) return;
    Block bars;
    // Only the bars common to both blocks run through the gap: between a quote of depth 2 and one
    // of depth 1 there is one bar, and none next to unquoted text.
    bars.quote_depth = std::min(block.quote_depth, last_->quote_depth);
    Line line = Prefix(bars, false);
    while (!line.chars.empty() && line.chars.back() == ' ') {
      line.chars.pop_back();
      line.attrs.pop_back();
    }
    Push(std::move(line));
  }

  void AddWrapped(const Block& block, const std::string& chars, const std::string& attrs,
                  bool keep) {
    bool first = true;
    for (Line& wrapped : Wrap(chars, attrs, TextWidth(block))) {
      Line line = Prefix(block, first);
      line.chars += wrapped.chars;
      line.attrs += wrapped.attrs;
      line.keep_with_next = keep;
      Push(std::move(line));
      first = false;
    }
  }

  // Converts before measuring, since in CP437 one byte is one column. Code wider than the line
  // keeps its plain blanks, so that Wrap can still break it between words.
  void Gather(const Block& block, std::string& chars, std::string& attrs) const {
    const std::size_t width = static_cast<std::size_t>(TextWidth(block));
    for (const Span& span : block.spans) {
      std::string text = ToCp437(span.text);
      // Inline code stays whole when it fits on a line of its own.
      if (span.ink == Ink::kCode && text.size() <= width && text.find('\n') == text.npos)
        for (char& c : text)
          if (c == ' ') c = kKeptBlank;
      chars += text;
      attrs.append(text.size(), static_cast<char>(InkOf(block, span.ink)));
    }
  }

  void AddParagraph(const Block& block) {
    std::string chars, attrs;
    Gather(block, chars, attrs);
    // Checked before Separate, or a paragraph without words would leave a second blank line
    // behind.
    if (chars.find_first_not_of(" \n") == std::string::npos) return;
    Separate(block);
    AddWrapped(block, chars, attrs, false);
  }

  void AddHeading(const Block& block) {
    std::string chars, attrs;
    Gather(block, chars, attrs);
    if (chars.find_first_not_of(" \n") == std::string::npos) return;
    // Set ahead of Separate, so the mark goes to the blank line above the heading and the page
    // turns before it.
    if (block.level == 1) heading_break_ = true;
    Separate(block);
    // Taken after Separate, so that the loop below measures the heading's own lines. One that
    // wraps into 60 and 12 columns gets a rule of 60.
    const std::size_t first = out_.size();
    AddWrapped(block, chars, attrs, true);
    if (block.level != 1) return;
    std::size_t widest = 0;
    const std::size_t prefix = Prefix(block, false).chars.size();
    for (std::size_t i = first; i < out_.size(); ++i)
      widest = std::max(widest, out_[i].chars.size() - prefix);
    Line rule = Prefix(block, false);
    Append(rule, std::string(widest, kRule), style_.heading);
    // Marked like the heading's text, so Paginate sees heading and rule as one unbroken run.
    rule.keep_with_next = true;
    Push(std::move(rule));
  }

  // The picture in the text's width after its prefix, at most the style's
  // rows; a source's picture as large as a page allows, centred, from the
  // page's first column.
  void AddPicture(const Block& block) {
    if (!block.picture || block.picture->width <= 0) return;
    auto figure = std::make_shared<Figure>();
    figure->picture = block.picture;
    if (block.whole_page) {
      figure->width = kPageColumns;
      figure->rows = rows_;
      figure->centred = true;
    } else {
      // With no rows for images the picture goes, and its caption with it; a whole-page picture
      // does not depend on this setting.
      if (style_.image_rows <= 0) return;
      figure->prefix = Prefix(block, false);
      figure->width = TextWidth(block);
      figure->rows = std::min(style_.image_rows, rows_);
    }
    if (!block.picture_text.empty()) {
      const std::string text = ToCp437(block.picture_text);
      figure->caption =
          Wrap(text, std::string(text.size(), static_cast<char>(style_.Of(Ink::kCaption))),
               figure->width);
      // Leaves at least one row for the art: on a page of 21 rows, a caption of 25 lines is cut to
      // 20.
      if (static_cast<int>(figure->caption.size()) >= rows_) figure->caption.resize(rows_ - 1);
    }
    Separate(block);
    // The caption's lines are added to the rows, so the art gets its full share here. The sum may
    // exceed a page; Paginate then draws it smaller.
    for (Line& line : FigureLines(figure, figure->rows + static_cast<int>(figure->caption.size())))
      Push(std::move(line));
  }

  // Code is never wrapped: each source line gives one line, blank ones too, and an empty block
  // gives a single line. "a\n\nb" makes three.
  void AddCode(const Block& block) {
    Separate(block);
    std::string_view code = block.spans.empty() ? std::string_view() : block.spans[0].text;
    bool first = true;
    while (true) {
      const std::size_t end = code.find('\n');
      std::string_view source_line = code.substr(0, end);
      if (source_line.ends_with('\r')) source_line.remove_suffix(1);
      std::string expanded;
      for (char c : source_line) {
        if (c == '\t')
          expanded.append(kTabWidth - expanded.size() % kTabWidth, ' ');
        else
          expanded.push_back(c);
      }
      Line line = Prefix(block, first);
      first = false;
      std::string text = ToCp437(expanded);
      // At least 20, as the prefix stops at 59, so room - 1 cannot wrap round. After a prefix of 1
      // column, a text of 80 is cut to 77 characters and the mark.
      const std::size_t room = kPageColumns - line.chars.size();
      if (text.size() > room) {
        text.resize(room - 1);
        text.push_back(kCutMark);
      }
      Append(line, text, style_.code);
      Push(std::move(line));
      if (end == std::string_view::npos) break;
      code = code.substr(end + 1);
    }
  }

  void AddTable(const Block& block) {
    // The table is set to the width left after the prefix, and its inks go through InkOf, so plain
    // cells in a quote take the quote's colour.
    const std::vector<Line> lines =
        TableLines(block, TextWidth(block), [&](Ink ink) { return InkOf(block, ink); });
    if (lines.empty()) return;
    Separate(block);
    bool first = true;
    for (const Line& table_line : lines) {
      Line line = Prefix(block, first);
      line.chars += table_line.chars;
      line.attrs += table_line.attrs;
      while (!line.chars.empty() && line.chars.back() == ' ') {  // between records
        line.chars.pop_back();
        line.attrs.pop_back();
      }
      Push(std::move(line));
      first = false;
    }
  }

  const Style& style_;
  std::vector<Line>& out_;
  const int rows_;  // a page's
  // Points into the document's own blocks, which must stay in place while the pass runs.
  const Block* last_ = nullptr;
  // These two wait for the next line pushed, which takes the mark and clears them.
  bool page_break_ = false;
  bool heading_break_ = false;
};

}  // namespace

// Fills each line word by word. Runs of blanks shrink to one and those at a line's start go, but
// each "\n" ends a line even when it is empty: "a\n\nb" gives "a", "" and "b", while a final "\n"
// adds nothing.
std::vector<Line> Wrap(const std::string& chars, const std::string& attrs, int width) {
  const std::size_t room = static_cast<std::size_t>(std::max(width, 1));
  std::vector<Line> lines;
  Line line;
  const auto push = [&] {
    lines.push_back(std::move(line));
    line = Line{};
  };
  std::size_t at = 0;
  while (at < chars.size()) {
    if (chars[at] == '\n') {
      push();
      ++at;
      continue;
    }
    if (chars[at] == ' ') {
      ++at;
      continue;
    }
    std::size_t end = at;
    while (end < chars.size() && chars[end] != ' ' && chars[end] != '\n') ++end;
    std::string_view word(chars.data() + at, end - at);
    std::string_view word_attrs(attrs.data() + at, end - at);
    // The 1 is the joining blank: at a width of 10, "hello you" (9) fits but "hello world" (11)
    // does not. The blank takes the attribute of the character before it.
    if (!line.chars.empty() && line.chars.size() + 1 + word.size() <= room) {
      line.chars.push_back(' ');
      line.attrs.push_back(line.attrs.back());
    } else if (!line.chars.empty()) {
      push();
    }
    // The line is empty here whenever the word is too long, so assign loses nothing. At a width of
    // 10, a word of 25 gives two full lines and leaves 5 characters, which the next word may join.
    while (word.size() > room) {
      line.chars.assign(word.substr(0, room));
      line.attrs.assign(word_attrs.substr(0, room));
      push();
      word.remove_prefix(room);
      word_attrs.remove_prefix(room);
    }
    line.chars += word;
    line.attrs += word_attrs;
    at = end;
  }
  if (!line.chars.empty()) push();
  // Only now that the breaks are set may the kept blanks turn into plain ones; earlier, the loop
  // would have broken at them.
  for (Line& done : lines)
    for (char& c : done.chars)
      if (c == kKeptBlank) c = ' ';
  return lines;
}

std::vector<Line> LayOut(const Document& document, const Style& style) {
  std::vector<Line> lines;
  LayoutPass pass(style, lines);
  for (const Block& block : document.blocks) pass.Add(block);
  return lines;
}

// Prefers the first heading line, then the first line that is no picture's. A caption counts as
// its picture's, so a page with nothing but a picture has an empty name.
std::string Page::Name() const {
  for (const Line& line : lines)
    if (line.keep_with_next && !line.Blank()) {
      const std::size_t start = line.chars.find_first_not_of(' ');
      return line.chars.substr(start);
    }
  for (const Line& line : lines) {
    if (line.figure) continue;  // block art has no words
    const std::size_t start = line.chars.find_first_not_of(' ');
    return line.chars.substr(start == std::string::npos ? 0 : start);
  }
  return "";
}

int PageRows(const Style& style) {
  // Row 1 is never the text's, so a banner of one row costs nothing: 21 rows either way. A banner
  // of 6 moves the top to row 7 and leaves 16.
  const int top = std::max(kFirstRow, style.banner_rows + 1);
  return kLastRow - top + 1;
}

// Goes through the lines once, with page as the one being filled. Pictures and headings are looked
// at as groups, at their first line, before anything of them is placed; other lines go in one by
// one.
std::vector<Page> Paginate(const std::vector<Line>& lines, int rows) {
  std::vector<Page> pages;
  Page page;
  // Drops blanks at the foot and keeps no empty page, so calling it twice in a row, or on a page
  // just begun, does no harm.
  const auto next_page = [&] {
    while (!page.lines.empty() && page.lines.back().Blank()) page.lines.pop_back();
    if (!page.lines.empty()) pages.push_back(std::move(page));
    page = Page{};
  };
  const auto size = [&] { return static_cast<int>(page.lines.size()); };
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const Line& line = lines[i];
    // On a page of 21 rows, a level 1 heading turns the page once 11 lines are on it (22 > 21),
    // but not at 10.
    if (line.starts_page || (line.starts_page_past_half && 2 * size() > rows)) next_page();
    if (line.Blank() && page.lines.empty()) continue;
    // Lines belong to one picture when they share its Figure pointer. The whole run is placed here
    // and i moves to its last line.
    if (line.figure && (i == 0 || lines[i - 1].figure != line.figure)) {
      std::size_t end = i;
      while (end < lines.size() && lines[end].figure == line.figure) ++end;
      const int figure = static_cast<int>(end - i);
      const int room = rows - size();
      std::vector<Line> drawn(lines.begin() + static_cast<std::ptrdiff_t>(i),
                              lines.begin() + static_cast<std::ptrdiff_t>(end));
      if (figure > room) {
        const int text_rows = static_cast<int>(line.figure->caption.size());
        // With 21 rows and 9 used, the 12 left are more than 10, so the picture shrinks into them;
        // with 11 used, the 10 left send it to the next page. Room must also exceed the caption,
        // or no row would be left for the art.
        if (size() > 0 && room > rows / 2 && room > text_rows) {
          drawn = FigureLines(line.figure, room);
        } else {
          next_page();
          if (figure > rows) drawn = FigureLines(line.figure, rows);
        }
      }
      // A picture drawn again has lost its first line's mark.
      if (line.starts_page && !drawn.empty()) drawn.front().starts_page = true;
      for (Line& d : drawn) page.lines.push_back(std::move(d));
      i = end - 1;
      continue;
    }
    if (line.keep_with_next && (i == 0 || !lines[i - 1].keep_with_next)) {
      // The heading and two lines of what follows it go on one page.
      std::size_t end = i;
      while (end < lines.size() && lines[end].keep_with_next) ++end;
      for (int following = 0; end < lines.size() && following < 2 && !lines[end].starts_page; ++end)
        if (!lines[end].Blank()) ++following;
      // Blanks between count too: a heading, its rule, a blank and two lines of text make 5, which
      // fit after 16 of 21 lines but not after 17. A group taller than a page is left to split.
      const int group = static_cast<int>(end - i);
      if (size() + group > rows && group <= rows) next_page();
    }
    if (size() == rows) {
      next_page();
      if (line.Blank()) continue;
    }
    page.lines.push_back(line);
  }
  next_page();
  return pages;
}

int HeaderColumn(int page_count) {
  // Counts below 10 are given two digits as well, so the column is 23 up to 99 pages (5 + 13 + 4 +
  // 1) and 25 from 100.
  const int digits = static_cast<int>(std::to_string(std::max(page_count, 10)).size());
  return 5 + static_cast<int>(std::string_view("Page () of ()").size()) + 2 * digits + 1;
}

std::string PageFile(const Page& page, const Style& style, int header_column) {
  std::string out = style.banner;
  if (!out.empty()) out += "\x1B[0m";
  // The door's own form of a colour: every attribute bit set anew.
  const auto colour = [&](Attribute attr) {
    // The leading 0 clears what the last colour set, so bold cannot linger: 0x0F becomes
    // "0;1;37;40". Bit 0x80 is not sent.
    out += "\x1B[0;";
    if (attr & 0x08) out += "1;";
    out += "3";
    out.push_back(static_cast<char>('0' + PcToAnsiColour(attr & 0x07)));
    out += ";4";
    out.push_back(static_cast<char>('0' + PcToAnsiColour((attr >> 4) & 0x07)));
    out += "m";
  };
  if (header_column > 0 && header_column <= kPageColumns && !style.header_text.empty()) {
    out += "\x1B[1;" + std::to_string(header_column) + "H";
    colour(style.header);
    // Cut to end at column 79: from column 23, 57 characters are left.
    out += style.header_text.substr(0, static_cast<std::size_t>(kPageColumns - header_column + 1));
  }
  const int top = std::max(kFirstRow, style.banner_rows + 1);
  // An absolute position, so the text starts on its row wherever the banner or the header left the
  // cursor.
  out += "\x1B[" + std::to_string(top) + ";1H";
  int current = -1;
  for (const Line& line : page.lines) {
    std::size_t end = line.chars.size();
    // A blank on a background of its own is part of a picture.
    while (end > 0 && line.chars[end - 1] == ' ' &&
           (!line.figure || (static_cast<Attribute>(line.attrs[end - 1]) & 0x70) == 0))
      --end;
    for (std::size_t i = 0; i < end; ++i) {
      const auto attr = static_cast<Attribute>(line.attrs[i]);
      // A blank shows no foreground: it needs no colour of its own.
      if (attr != current && !(line.chars[i] == ' ' && (attr & 0x70) == (current & 0x70))) {
        colour(attr);
        current = attr;
      }
      out.push_back(line.chars[i]);
    }
    out += "\r\n";
  }
  out.push_back('\x1A');
  return out;
}

}  // namespace mivo::compose
