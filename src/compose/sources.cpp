#include "compose/sources.h"

#include <filesystem>
#include <fstream>

#include "base/ascii.h"
#include "compose/cp437_text.h"

namespace mivo::compose {
namespace {

bool EndsWithIgnoringCase(std::string_view s, std::string_view end) {
  return s.size() >= end.size() && SameIgnoringCase(s.substr(s.size() - end.size()), end);
}

}  // namespace

bool IsUrl(std::string_view name) {
  return name.starts_with("http://") || name.starts_with("https://");
}

SourceKind KindOf(std::string_view name, std::string_view bytes) {
  if (IsUrl(name)) return SourceKind::kFeed;
  std::string_view start = bytes;
  if (start.starts_with("\xEF\xBB\xBF")) start.remove_prefix(3);
  while (!start.empty() && (start.front() == ' ' || start.front() == '\t' ||
                            start.front() == '\r' || start.front() == '\n'))
    start.remove_prefix(1);
  if (start.starts_with("<?xml") || start.starts_with("<rss") || start.starts_with("<feed") ||
      start.starts_with("<rdf:RDF"))
    return SourceKind::kFeed;
  if (EndsWithIgnoringCase(name, ".md") || EndsWithIgnoringCase(name, ".markdown"))
    return SourceKind::kMarkdown;
  return SourceKind::kText;
}

bool ReadWholeFile(const std::string& path, std::size_t limit, std::string& bytes,
                   std::string* error) {
  const auto fail = [&](const std::string& why) {
    if (error) *error = path + ": " + why;
    return false;
  };
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) return fail("is a directory");
  std::ifstream file(path, std::ios::binary);
  if (!file.is_open()) return fail("cannot be read");
  bytes.clear();
  char piece[64 * 1024];
  while (file.read(piece, sizeof piece) || file.gcount() > 0) {
    bytes.append(piece, static_cast<std::size_t>(file.gcount()));
    if (bytes.size() > limit)
      return fail("bigger than the limit of " + std::to_string(limit / (1024 * 1024)) + " MiB");
  }
  if (file.bad()) return fail("cannot be read");
  return true;
}

bool ReadPlainText(std::string_view utf8, Document& out, std::string* error) {
  if (!CheckUtf8(utf8, error)) return false;
  DocumentBuilder builder(out);
  AddPlainText(utf8, builder);
  return true;
}

void AddPlainText(std::string_view utf8, DocumentBuilder& builder) {
  if (utf8.starts_with("\xEF\xBB\xBF")) utf8.remove_prefix(3);
  while (!utf8.empty()) {
    const std::size_t end = utf8.find('\n');
    std::string_view line = utf8.substr(0, end);
    utf8 = end == utf8.npos ? std::string_view() : utf8.substr(end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (line.find_first_not_of(" \t\f\v") == line.npos) {
      builder.EndBlock();
      continue;
    }
    if (builder.InBlock()) builder.AddText(" ");
    builder.AddText(line);
  }
  builder.EndBlock();
}

}  // namespace mivo::compose
