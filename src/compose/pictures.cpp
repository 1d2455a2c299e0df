/*
 * Fetches and decodes the pictures a document refers to, and turns those it cannot have back into
 * text. ReadPictures walks the blocks in order, ReadOne gets the bytes from a URL or a local file
 * and decodes them, and PictureAsText replaces a failed or surplus picture. JoinSplitParagraphs
 * runs last, when it is settled which pictures remain.
 */
#include "compose/pictures.h"

#include <filesystem>

#include "compose/picture.h"
#include "compose/sources.h"

namespace mivo::compose {
namespace {

// A scheme (letters, digits, + - . before a colon) makes a name a URL; a
// path never has one (on this system a colon before the first slash is rare
// in a picture's name, and such a name is taken for a URL and refused).
bool HasScheme(const std::string& name) {
  // "a/b:c.png" is a path, since the slash before the colon is not a scheme character.
  const std::size_t colon = name.find(':');
  if (colon == std::string::npos || colon == 0) return false;
  for (std::size_t i = 0; i < colon; ++i) {
    const char c = name[i];
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' ||
          c == '-' || c == '.'))
      return false;
  }
  return true;
}

}  // namespace

void PictureAsText(Block& block) {
  block.kind = Block::Kind::kParagraph;
  block.spans.clear();
  // Without a text the paragraph is left with no spans.
  if (!block.picture_text.empty()) block.spans.push_back(Span{block.picture_text, Ink::kText});
  block.picture.reset();
}

// error must not be null: it is written without a check.
bool PictureReader::ReadOne(const std::string& where, const PictureOrigin& origin, Block& block,
                            std::string* error) {
  std::string bytes;
  std::string why;
  const bool url = HasScheme(where) || where.starts_with("//");
  // With a base URL even a plain name such as "a.png" is fetched, never read from disk.
  if (url || !origin.base_url.empty()) {
    const std::string resolved = ResolveUrl(origin.base_url, where);
    if (resolved.empty() || !IsUrl(resolved)) {
      *error = "not an http:// or https:// URL";
      return false;
    }
    if (!FetchUrl(resolved, timeout_seconds_, kMostSourceBytes, bytes, &why, origin.reach)) {
      *error = why;
      return false;
    }
  } else {
    if (origin.directory.empty()) {
      *error = "not an http:// or https:// URL";
      return false;
    }
    std::filesystem::path path(where);
    if (path.is_relative()) path = std::filesystem::path(origin.directory) / path;
    if (!ReadWholeFile(path.string(), kMostSourceBytes, bytes, &why)) {
      // ReadWholeFile names the path; the line names the picture already.
      const std::string named = path.string() + ": ";
      *error = why.starts_with(named) ? why.substr(named.size()) : why;
      return false;
    }
  }
  // Attached only once decoded, so the block has no picture after a failure.
  auto picture = std::make_shared<Picture>();
  if (!DecodePicture(bytes, *picture, error)) return false;
  block.picture = std::move(picture);
  return true;
}

void JoinSplitParagraphs(Document& document) {
  std::vector<Block> joined;
  for (Block& block : document.blocks) {
    // A continuing paragraph is joined only to a paragraph; after a picture that was read it stays
    // on its own.
    if (block.continues && block.kind == Block::Kind::kParagraph && !joined.empty() &&
        joined.back().kind == Block::Kind::kParagraph) {
      std::vector<Span>& spans = joined.back().spans;
      for (Span& span : block.spans) {
        // Neighbouring spans of the same ink become one.
        if (!spans.empty() && spans.back().ink == span.ink)
          spans.back().text += span.text;
        else
          spans.push_back(std::move(span));
      }
      continue;
    }
    joined.push_back(std::move(block));
  }
  document.blocks = std::move(joined);
}

void PictureReader::ReadPictures(Document& document, const PictureOrigin& origin,
                                 std::vector<std::string>& lines) {
  for (Block& block : document.blocks) {
    // A block that already has its picture does not count towards the limit.
    if (block.kind != Block::Kind::kPicture || block.picture) continue;
    if (read_ >= most_) {
      ++left_out_;
      PictureAsText(block);
      continue;
    }
    // Counted before the attempt, so failures use up the limit too; the count carries over between
    // calls on the same reader.
    ++read_;
    std::string why;
    if (!ReadOne(block.picture_source, origin, block, &why)) {
      lines.push_back(block.picture_source + ": " + why);
      PictureAsText(block);
    }
  }
  // Has to wait until the loop ends, as it replaces document.blocks.
  JoinSplitParagraphs(document);
}

}  // namespace mivo::compose
