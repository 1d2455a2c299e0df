// What every source becomes before it is laid out: blocks of UTF-8 text in
// named inks, in reading order. The readers (Markdown, text, feeds) make it;
// the layout knows nothing of where it came from.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace mivo::compose {

struct Picture;

enum class Ink { kText, kEmphasis, kStrong, kLink, kCode, kHeading, kDate, kCaption };

struct Span {
  std::string text;  // UTF-8; "\n" is a hard line break
  Ink ink = Ink::kText;
};

// A table's row: each cell's text. A table's first row is its header.
struct TableRow {
  std::vector<std::vector<Span>> cells;
};

struct Block {
  enum class Kind {
    kParagraph,
    kHeading,    // level 1 may start a page and is ruled
    kCode,       // spans' text kept as it is, one line per line
    kPageBreak,  // a thematic break
    kTable,      // rows, not spans
    kPicture,    // drawn as block art, its text under it
  };
  Kind kind = Kind::kParagraph;
  int level = 0;  // heading level
  std::vector<Span> spans;
  int quote_depth = 0;         // bars before the text
  int indent = 0;              // the list's hanging indent, its marker included
  std::string marker;          // CP437, on the first line, right before the indent's end
  bool tight = false;          // no blank line before it (tight list items)
  std::vector<TableRow> rows;  // a table's, its header first
  std::string align;           // a table's: 'l', 'c', 'r' or ' ' for each column

  // A picture: where the reader found it (a path or URL, as written), its
  // alt text or title (UTF-8), and once read in by the composer the picture
  // itself; one that cannot be read becomes a paragraph of its text.
  std::string picture_source;
  std::string picture_text;
  std::shared_ptr<const Picture> picture;
  bool whole_page = false;  // a source that is a picture: as large as a page allows
  // The paragraph before goes on in this block: a picture split it. A
  // picture that becomes its text joins it again.
  bool continues = false;
};

struct Document {
  std::vector<Block> blocks;
  void Add(Block block) { blocks.push_back(std::move(block)); }
};

}  // namespace mivo::compose
