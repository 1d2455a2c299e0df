// HTML (a feed item's content, a Markdown file's raw HTML) reduced to the
// document's blocks by libxml2's HTML parser: paragraphs, list items, quotes
// and preformatted text, with emphasis and links as inks.
#pragma once

#include <string_view>

#include "compose/document_builder.h"

namespace mivo::compose {

// Whether the HTML's first <img> is a picture (a feed item's, when the item
// names none of its own); the others are left out, as their alt text is in
// a browser that shows no pictures either only when it says so.
enum class HtmlPictures { kNone, kFirst };

// Adds html's blocks where the builder stands (inside a Markdown list item,
// they nest in it); the parser recovers from any markup.
void AddHtmlBlocks(std::string_view html, DocumentBuilder& builder,
                   HtmlPictures pictures = HtmlPictures::kNone);

}  // namespace mivo::compose
