// HTML (a feed item's content, a Markdown file's raw HTML) reduced to the
// document's blocks by libxml2's HTML parser: paragraphs, list items, quotes
// and preformatted text, with emphasis and links as inks.
#pragma once

#include <string_view>

#include "compose/document_builder.h"

namespace mivo::compose {

// Adds html's blocks where the builder stands (inside a Markdown list item,
// they nest in it); the parser recovers from any markup.
void AddHtmlBlocks(std::string_view html, DocumentBuilder& builder);

}  // namespace mivo::compose
