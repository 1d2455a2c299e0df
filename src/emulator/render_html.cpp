// Each cell is an element of its own, 8 x 16 px, that clips its glyph: the
// browser's font then keeps 80 columns and box-drawing glyphs join, whatever
// its advance and height. Cells of one colour share a span.
#include "emulator/render_html.h"

#include <cstdio>

#include "base/cp437.h"
#include "emulator/vga.h"

namespace mivo {

namespace {

constexpr int kColumns = 80;

// Builds the style sheet from the grid's size: 24 rows of 16 px give a screen 384 px high and 80
// columns of 8 px give 640 px. The k class animates only the text colour, which the i cells
// inherit from their span, so the background stays steady.
std::string Style(int rows) {
  std::string css =
      "html,body{margin:0;padding:0;background:#000;color:#aaa}\n"
      ".screen{width:" + std::to_string(kColumns * kCellWidth) + "px;height:" +
      std::to_string(rows * kCellHeight) +
      "px;overflow:hidden;"
      "font:16px/16px \"DejaVu Sans Mono\",\"Liberation Mono\",monospace}\n"
      ".row,.row span,.row a{display:flex}\n"
      ".row{height:16px;white-space:pre}\n"
      ".row a{color:inherit;text-decoration:none}\n"
      ".row a:focus,.row a:hover{outline:1px dotted #fff;outline-offset:-1px}\n"
      ".row i{display:flex;flex:none;justify-content:center;width:8px;height:16px;"
      "overflow:hidden;font-style:normal}\n"
      // The PC blinks about twice a second; the glyph goes, the background stays.
      ".k{animation:blink 1s step-end infinite}\n"
      "@keyframes blink{50%{color:transparent}}\n"
      "nav{font:16px sans-serif;padding:8px}\nnav a{color:#5ff;margin-right:1em}\n";
  char rule[64];
  for (int i = 0; i < 16; ++i) {
    std::snprintf(rule, sizeof rule, ".f%X{color:#%06X}", i, kVgaPalette[i]);
    css += rule;
    // Only colours 0 to 7 get a background class, since bit 7 of an attribute means blink and
    // SpanClass masks the background to three bits.
    if (i < 8) {
      std::snprintf(rule, sizeof rule, ".b%X{background:#%06X}", i, kVgaPalette[i]);
      css += rule;
    }
    css += "\n";
  }
  return css;
}

// Names the classes that Style defines. Attribute 9Fh gives "fF b1 k": low nibble F, bits 4 to 6
// are 1, and bit 7 is set.
std::string SpanClass(std::uint8_t attr) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string c = "f";
  c += kHex[attr & 0x0F];
  c += " b";
  c += kHex[(attr >> 4) & 0x07];
  if (attr & 0x80) c += " k";
  return c;
}

std::string Glyph(std::uint8_t code) {
  switch (code) {
    case '&': return "&amp;";
    case '<': return "&lt;";
    case '>': return "&gt;";
    default: return std::string(Cp437ToUtf8(code));
  }
}

// Both column bounds are inclusive. The result points into page.links, so AppendRow can tell links
// apart by address.
const HtmlLink* LinkAt(const HtmlPage& page, int col, int row) {
  for (const HtmlLink& link : page.links)
    if (link.row == row && col >= link.first_column && col <= link.last_column) return &link;
  return nullptr;
}

// Writes one row with spans nested inside links. An open_attr of -1 means no span is open, and a
// null open_link means no link is.
void AppendRow(const Screen& screen, int row, const HtmlPage& page, std::string& out) {
  out += "<div class=\"row\">";
  const HtmlLink* open_link = nullptr;
  int open_attr = -1;
  for (int col = 1; col <= kColumns; ++col) {
    const CellWord cell = screen.Cell(col, row);
    const HtmlLink* link = LinkAt(page, col, row);
    // A span has to close before its link opens or closes, or the tags would overlap. Comparing
    // pointers keeps two neighbouring links apart even when their href is the same.
    if (open_attr >= 0 && (CellAttr(cell) != open_attr || link != open_link)) {
      out += "</span>";
      open_attr = -1;
    }
    if (link != open_link) {
      if (open_link != nullptr) out += "</a>";
      if (link != nullptr) out += "<a href=\"" + HtmlEscape(link->href) + "\">";
      open_link = link;
    }
    if (open_attr < 0) {
      open_attr = CellAttr(cell);
      out += "<span class=\"" + SpanClass(CellAttr(cell)) + "\">";
    }
    out += "<i>" + Glyph(CellChar(cell)) + "</i>";
  }
  // The last cell always leaves a span open, so this needs no test.
  out += "</span>";
  if (open_link != nullptr) out += "</a>";
  out += "</div>\n";
}

}  // namespace

// Works byte by byte, which suits UTF-8: the bytes of a multibyte character are all 80h or above
// and match no case.
std::string HtmlEscape(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out.push_back(c);
    }
  }
  return out;
}

// The title is escaped here, but page.after goes in as it stands, so the caller must escape any
// text within it.
std::string WindowHtml(const Screen& screen, int rows, const HtmlPage& page) {
  std::string out = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n";
  out += kHtmlGenerator;
  out += "\n<title>" + HtmlEscape(page.title) + "</title>\n<style>\n" + Style(rows) +
         "</style>\n</head>\n<body>\n<div class=\"screen\">\n";
  for (int row = 1; row <= rows; ++row) AppendRow(screen, row, page, out);
  out += "</div>\n" + page.after + "</body>\n</html>\n";
  return out;
}

}  // namespace mivo
