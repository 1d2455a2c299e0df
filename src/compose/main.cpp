// mivonews-compose: Markdown, text and news feeds laid out as the door's
// pages and written into a door directory in place of its old series.
#include <cstdio>
#include <string>
#include <vector>

#include "compose/compose_options.h"
#include "compose/cp437_text.h"
#include "compose/feed.h"
#include "compose/fetch.h"
#include "compose/layout.h"
#include "compose/markdown.h"
#include "compose/series.h"
#include "compose/sources.h"
#include "compose/style.h"

namespace {

using namespace mivo::compose;

int Refuse(const std::string& line, int code = 1) {
  std::fprintf(stderr, "mivonews-compose: %s\n", line.c_str());
  return code;
}

// The source read and laid out as pages; false and *error (naming it).
bool ComposeSource(const std::string& source, const ComposeOptions& options, const Style& style,
                   std::vector<Page>& pages, std::string* error) {
  std::string bytes;
  std::string why;
  if (IsUrl(source)) {
    if (!FetchUrl(source, options.timeout_seconds, kMostSourceBytes, bytes, &why)) {
      *error = source + ": " + why;
      return false;
    }
  } else if (!ReadWholeFile(source, kMostSourceBytes, bytes, error)) {
    return false;
  }
  Document document;
  bool read = false;
  const SourceKind kind = KindOf(source, bytes);
  // The XML parser reads UTF-16 itself, by the feed's own declaration.
  if (kind != SourceKind::kFeed && StartsUtf16(bytes)) {
    std::string utf8;
    if (!Utf16ToUtf8(bytes, utf8, &why)) {
      *error = source + ": " + why;
      return false;
    }
    bytes = std::move(utf8);
  }
  switch (kind) {
    case SourceKind::kFeed: read = ReadFeed(bytes, options.max_items, document, &why); break;
    case SourceKind::kMarkdown: read = ReadMarkdown(bytes, document, &why); break;
    case SourceKind::kText: read = ReadPlainText(bytes, document, &why); break;
  }
  if (!read) {
    *error = source + ": " + why;
    return false;
  }
  pages = Paginate(LayOut(document, style), PageRows(style));
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  ComposeOptions options;
  std::string error;
  if (!ParseComposeOptions(std::vector<std::string>(argv + 1, argv + argc), options, &error))
    return Refuse(error, 2);
  if (options.help) {
    std::fputs(ComposeUsage().c_str(), stdout);
    return 0;
  }
  if (!UseUtf8CharacterType())
    std::fputs(
        "mivonews-compose: no UTF-8 locale (C.UTF-8): characters outside code page 437 "
        "may show as ?\n",
        stderr);
  Style style;
  if (!options.style.empty() && !LoadStyle(options.style, style, &error)) return Refuse(error);
  StartFetching();

  struct Composed {
    Page page;
    bool first_of_source;
  };
  std::vector<Composed> composed;
  std::vector<std::string> left_out;
  for (const std::string& source : options.sources) {
    std::vector<Page> pages;
    if (!ComposeSource(source, options, style, pages, &error)) return Refuse(error);
    for (std::size_t i = 0; i < pages.size(); ++i) {
      if (composed.size() == static_cast<std::size_t>(options.max_pages)) {
        left_out.push_back(source + " from its page " + std::to_string(i + 1) + " (" +
                           std::to_string(pages.size() - i) + " of " +
                           std::to_string(pages.size()) + ")");
        break;
      }
      composed.push_back(Composed{std::move(pages[i]), i == 0});
    }
  }
  // An empty series would leave the door without news: the old one stays.
  if (composed.empty())
    return Refuse("the sources hold no text: " + options.into + " is left as it was");
  const int header_column = HeaderColumn(static_cast<int>(composed.size()));
  std::vector<std::string> files;
  for (const Composed& c : composed)
    files.push_back(PageFile(c.page, style, c.first_of_source ? header_column : 0));
  if (!WriteSeries(options.into, files, &error)) return Refuse(error);
  for (const std::string& what : left_out)
    Refuse("over --max-pages=" + std::to_string(options.max_pages) + ", left out: " + what);
  return 0;
}
