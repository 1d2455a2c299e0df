// A screen's text window as one self-contained HTML5 page: runs of cells with
// CSS classes for the 16 colours, a fixed 8 x 16 px box for every cell.
#pragma once

#include <string>
#include <vector>

#include "console/console.h"

namespace mivo {

// Cells first_column to last_column of row that lead to href.
struct HtmlLink {
  int row = 0;
  int first_column = 0;
  int last_column = 0;
  std::string href;
};

struct HtmlPage {
  std::string title;             // UTF-8, escaped when written
  std::vector<HtmlLink> links;   // on the screen, in any order, not overlapping
  std::string after;             // markup below the screen
};

// The marker of our own pages, by which a web edition is known as ours.
inline constexpr const char* kHtmlGenerator = "<meta name=\"generator\" content=\"Mivo-News\">";

// Escapes &, <, > and " for text and attribute values.
std::string HtmlEscape(const std::string& text);

// Rows 1 to rows of an 80-column screen; CP437 as Unicode, blink as a CSS
// animation.
std::string WindowHtml(const Screen& screen, int rows, const HtmlPage& page);

}  // namespace mivo
