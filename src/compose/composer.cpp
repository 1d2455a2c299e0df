#include "compose/composer.h"

#include <filesystem>
#include <memory>

#include "compose/feed.h"
#include "compose/fetch.h"
#include "compose/markdown.h"
#include "compose/picture.h"
#include "compose/sources.h"

namespace mivo::compose {

bool ComposeSource(const std::string& source, const ComposeOptions& options, const Style& style,
                   PictureReader& pictures, Composition& out, std::string* error) {
  std::string bytes;
  std::string why;
  PictureOrigin origin;
  if (IsUrl(source)) {
    Fetched fetched;
    if (!FetchUrl(source, options.timeout_seconds, kMostSourceBytes, bytes, &why, Reach::kAnywhere,
                  &fetched)) {
      if (error) *error = source + ": " + why;
      return false;
    }
    // A feed from the network may not send this machine to its own
    // network: its pictures are fetched from public addresses only.
    origin.base_url = source;
    origin.reach = fetched.from_loopback ? Reach::kAnywhere : Reach::kPublicOnly;
  } else {
    if (!ReadWholeFile(source, kMostSourceBytes, bytes, error)) return false;
    const std::filesystem::path parent = std::filesystem::path(source).parent_path();
    origin.directory = parent.empty() ? "." : parent.string();
  }
  return ComposeBytes(source, bytes, options, style, origin, pictures, out, error);
}

bool ComposeBytes(const std::string& source, std::string_view bytes, const ComposeOptions& options,
                  const Style& style, const PictureOrigin& origin, PictureReader& pictures,
                  Composition& out, std::string* error) {
  Document document;
  bool read = false;
  std::string why;
  PictureOrigin pictures_from = origin;
  const SourceKind kind = KindOf(source, bytes);
  // The XML parser reads UTF-16 itself, by the feed's own declaration.
  std::string utf8;
  if (kind != SourceKind::kFeed && kind != SourceKind::kPicture && StartsUtf16(bytes)) {
    if (!Utf16ToUtf8(bytes, utf8, &why)) {
      if (error) *error = source + ": " + why;
      return false;
    }
    bytes = utf8;
  }
  switch (kind) {
    case SourceKind::kFeed:
      read = ReadFeed(bytes, options.max_items, document, &why);
      // A feed's pictures are on the web: a feed file names no local one.
      pictures_from.directory.clear();
      break;
    case SourceKind::kMarkdown: read = ReadMarkdown(bytes, document, &why); break;
    case SourceKind::kText: read = ReadPlainText(bytes, document, &why); break;
    case SourceKind::kPicture: {
      auto picture = std::make_shared<Picture>();
      read = DecodePicture(bytes, *picture, &why);
      Block block;
      block.kind = Block::Kind::kPicture;
      block.whole_page = true;
      block.picture = std::move(picture);
      document.Add(std::move(block));
      break;
    }
  }
  if (!read) {
    if (error) *error = source + ": " + why;
    return false;
  }
  std::vector<std::string> lines;
  if (style.image_rows == 0) {
    // Pictures off: each is its text, and nothing is read or fetched for it.
    for (Block& block : document.blocks)
      if (block.kind == Block::Kind::kPicture && !block.picture) PictureAsText(block);
  }
  pictures.ReadPictures(document, pictures_from, lines);
  for (const std::string& line : lines) out.picture_lines.push_back(source + ": " + line);
  out.pages = Paginate(LayOut(document, style), PageRows(style));
  return true;
}

}  // namespace mivo::compose
