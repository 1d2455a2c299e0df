// What every source becomes before it is laid out: blocks of UTF-8 text in
// named inks, in reading order. The readers (Markdown, text, feeds) make it;
// the layout knows nothing of where it came from.
#pragma once

#include <string>
#include <vector>

namespace mivo::compose {

enum class Ink { kText, kEmphasis, kStrong, kLink, kCode, kHeading, kDate };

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
};

struct Document {
  std::vector<Block> blocks;
  void Add(Block block) { blocks.push_back(std::move(block)); }
};

}  // namespace mivo::compose
