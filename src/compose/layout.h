// A document laid out as the door's pages: lines of at most 79 columns
// (an 80th makes some terminals wrap early), rows 2 to 22 (row 1 holds the
// door's page line, row 23 its menu bar), each page an ANSI file.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "compose/document.h"
#include "compose/style.h"

namespace mivo::compose {

inline constexpr int kPageColumns = 79;
inline constexpr int kFirstRow = 2;
inline constexpr int kLastRow = 22;
// Where the header may start: after the door's page line, "Page (n) of (n)"
// from column 5 and a blank; column 23 up to 99 pages.
int HeaderColumn(int page_count);

// A picture's block art and its text, as lines that stay on one page; the
// pagination draws it again on fewer rows where the page has less room.
struct Figure;

struct Line {
  std::string chars;            // CP437
  std::string attrs;            // one attribute to each character
  bool keep_with_next = false;  // a heading's: never the last line of a page
  bool starts_page = false;
  bool starts_page_past_half = false;  // a level 1 heading's: on a page more than half full
  std::shared_ptr<const Figure> figure;  // the picture's it is, on each of its lines
  // A picture's line is never blank: its blanks are coloured cells.
  bool Blank() const { return !figure && chars.find_first_not_of(' ') == std::string::npos; }
};

// The figure drawn in at most rows lines, its text's lines included (its
// picture on at least one row); fewer when its shape asks for fewer.
std::vector<Line> FigureLines(const std::shared_ptr<const Figure>& figure, int rows);

// chars (with their attrs; "\n" a hard break) in lines of at most width
// columns, broken between words; a word longer than a line is broken too.
// kKeptBlank is a blank that never breaks (inside inline code); it is a
// blank in the lines.
inline constexpr char kKeptBlank = '\x01';
std::vector<Line> Wrap(const std::string& chars, const std::string& attrs, int width);

std::vector<Line> LayOut(const Document& document, const Style& style);

struct Page {
  std::vector<Line> lines;
  std::string Name() const;  // its first heading or words, for the sysop (CP437)
};

// The rows a page has for lines: the banner's rows come off the top.
int PageRows(const Style& style);

// Lines into pages: breaks between lines, a new page where a line starts
// one (a level 1 heading's only on a page more than half full), a heading
// kept with two lines of what follows it, no blank line at a page's top or
// foot. A picture never splits: where it does not fit, it goes to the next
// page, or shrinks to the room left when moving would leave more than half
// the page empty (and to a whole page, when it is taller).
std::vector<Page> Paginate(const std::vector<Line>& lines, int rows);

// The page's file: banner, header (on a source's first page; header_column
// 0 for none), the lines with CR LF, a final 1Ah.
std::string PageFile(const Page& page, const Style& style, int header_column);

}  // namespace mivo::compose
