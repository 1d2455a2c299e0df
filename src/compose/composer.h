// One source composed: read or fetched, read as its kind into a document,
// its pictures read in, laid out as pages. mivonews-compose's main runs it
// for each source; the fuzz target enters at ComposeBytes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "compose/compose_options.h"
#include "compose/layout.h"
#include "compose/pictures.h"
#include "compose/style.h"

namespace mivo::compose {

struct Composition {
  std::vector<Page> pages;
  std::vector<std::string> picture_lines;  // "SOURCE: PICTURE: why", each a picture left as text
};

// false and *error ("SOURCE: why") when the source cannot be had or read.
bool ComposeSource(const std::string& source, const ComposeOptions& options, const Style& style,
                   PictureReader& pictures, Composition& out, std::string* error);

// The same for the source's bytes, with where its pictures may come from.
bool ComposeBytes(const std::string& source, std::string_view bytes, const ComposeOptions& options,
                  const Style& style, const PictureOrigin& origin, PictureReader& pictures,
                  Composition& out, std::string* error);

}  // namespace mivo::compose
