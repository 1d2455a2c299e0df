// HTML (a feed item's content, a Markdown file's raw HTML) reduced to the
// document's blocks by libxml2's HTML parser: paragraphs, list items, quotes
// and preformatted text, with emphasis and links as inks.
#pragma once

#include <string_view>

#include "compose/document.h"

namespace mivo::compose {

// Where the HTML stands: its blocks take these and nest further.
struct BlockPlace {
  int quote_depth = 0;
  int indent = 0;
  std::string marker;  // given to the first block
  bool tight = false;  // of the first block
};

// Adds html's blocks to out; the parser recovers from any markup.
void AddHtmlBlocks(std::string_view html, const BlockPlace& place, Document& out);

}  // namespace mivo::compose
