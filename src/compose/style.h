// The look of the composed pages: the sysop's `key = value` file over the
// built-in defaults.
#pragma once

#include <cstdint>
#include <string>

#include "compose/document.h"

namespace mivo::compose {

// A PC attribute: foreground in bits 0 to 3, background in bits 4 to 6.
using Attribute = std::uint8_t;

struct Style {
  Attribute text = 0x07;      // light gray
  Attribute heading = 0x0E;   // yellow
  Attribute emphasis = 0x0F;  // white
  Attribute strong = 0x0F;
  Attribute link = 0x0B;   // light cyan
  Attribute quote = 0x03;  // cyan
  Attribute code = 0x0A;   // light green
  Attribute date = 0x08;   // dark gray
  Attribute header = 0x0B;
  int caption = -1;         // a picture's text; -1: the date's colour
  std::string header_text;  // CP437; row 1 of each source's first page, from column 23
  std::string banner;       // the ANSI file drawn at the top of every page, up to its 1Ah
                            // (or a picture's block art, from row 2)
  int banner_rows = 0;      // how many rows the banner takes from the top
  int margin = 2;           // blank columns left of the text
  int image_rows = 10;      // the most rows of a picture in running text; 0: none

  Attribute Of(Ink ink) const;
};

// The style that path's file gives; false and *error ("PATH:LINE: what")
// when it cannot be read or a line makes no sense.
bool LoadStyle(const std::string& path, Style& style, std::string* error);

// "14", "yellow", "white on blue": the attribute, or -1.
int ParseColour(std::string_view value);

}  // namespace mivo::compose
