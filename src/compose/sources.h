// The sources a series is composed of: which kind each is, a file read
// whole, and plain text (Markdown in markdown.h, feeds in feed.h); each
// read into a Document, or refused with one line.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "compose/document.h"
#include "compose/document_builder.h"

namespace mivo::compose {

// No source or feed is read past this: a bigger one is refused.
inline constexpr std::size_t kMostSourceBytes = 4 * 1024 * 1024;

enum class SourceKind { kMarkdown, kText, kFeed, kPicture };

// A picture by its first bytes (PNG, JPEG, GIF, WebP), fetched or read;
// otherwise a URL is a feed; a file is a feed when it opens as XML does (with
// its declaration, or its root an RSS or Atom one after what may come before
// it: a byte-order mark, blanks, comments, processing instructions, a
// document type), Markdown when its name ends in .md or .markdown, text
// otherwise. UTF-16 with its byte-order mark is read as it says.
SourceKind KindOf(std::string_view name, std::string_view bytes);
bool IsUrl(std::string_view name);

// A UTF-16 file, by its byte-order mark; its UTF-8 (false and *error,
// "not UTF-16 at byte N", at a lone surrogate or an odd last byte).
bool StartsUtf16(std::string_view bytes);
bool Utf16ToUtf8(std::string_view bytes, std::string& utf8, std::string* error);

// path's bytes, at most limit of them; false and *error ("PATH: reason")
// when it cannot be read, is no file, or is bigger.
bool ReadWholeFile(const std::string& path, std::size_t limit, std::string& bytes,
                   std::string* error);

// UTF-8 text in: false and *error ("not UTF-8 at byte N") otherwise.
// Paragraphs are set at blank lines.
bool ReadPlainText(std::string_view utf8, Document& out, std::string* error);
// The same, of text known to be UTF-8, where the builder stands.
void AddPlainText(std::string_view utf8, DocumentBuilder& builder);

}  // namespace mivo::compose
