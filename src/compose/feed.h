// RSS 2.0 (and 1.0) and Atom feeds by libxml2, with no entity, DTD or file
// ever loaded from outside the feed: each item a heading, its date, its text
// (HTML reduced to text) and its link, newest first.
#pragma once

#include <string>
#include <string_view>

#include "compose/document.h"

namespace mivo::compose {

// bytes (at most kMostSourceBytes) into out: the feed's title, then at most
// max_items items. false and *error (one line) when it is no feed, not well
// formed, or declares an entity from outside.
bool ReadFeed(std::string_view bytes, int max_items, Document& out, std::string* error);

}  // namespace mivo::compose
