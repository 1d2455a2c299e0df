// The Markdown reader: a file's CommonMark into a Document.
#pragma once

#include <string>
#include <string_view>

#include "compose/document.h"

namespace mivo::compose {

// UTF-8 text in: false and *error ("not UTF-8 at byte N") otherwise.
bool ReadMarkdown(std::string_view utf8, Document& out, std::string* error);

}  // namespace mivo::compose
