// The Markdown reader: a file's GitHub-flavoured Markdown (CommonMark with
// tables, task lists, strikethrough and autolinks, by cmark-gfm) into a
// Document; front matter at its top gives the first heading its title.
#pragma once

#include <string>
#include <string_view>

#include "compose/document.h"

namespace mivo::compose {

// UTF-8 text in: false and *error ("not UTF-8 at byte N") otherwise.
bool ReadMarkdown(std::string_view utf8, Document& out, std::string* error);

}  // namespace mivo::compose
