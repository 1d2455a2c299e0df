// mivonews-compose: Markdown, text and news feeds laid out as the door's
// pages and written into a door directory in place of its old series.
#include <cstdio>
#include <string>
#include <vector>

#include "compose/compose_options.h"
#include "compose/composer.h"
#include "compose/cp437_text.h"
#include "compose/fetch.h"
#include "compose/layout.h"
#include "compose/series.h"
#include "compose/style.h"

namespace {

using namespace mivo::compose;

// Also prints the notes after a successful run, where its result is ignored and the program still
// ends with 0.
int Refuse(const std::string& line, int code = 1) {
  std::fprintf(stderr, "mivonews-compose: %s\n", line.c_str());
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  ComposeOptions options;
  std::string error;
  // A bad command line ends with 2, any later failure with 1.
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
  // Pages of all sources in order, held in memory until every source is composed, so that a
  // failure before then returns with the old series untouched.
  std::vector<Composed> composed;
  std::vector<std::string> left_out;
  std::vector<std::string> pictures_as_text;
  // One reader for all the sources, so its count of pictures left out covers the whole run.
  PictureReader pictures(options.max_images, options.timeout_seconds);
  for (const std::string& source : options.sources) {
    Composition composition;
    if (!ComposeSource(source, options, style, pictures, composition, &error))
      return Refuse(error);
    for (std::string& line : composition.picture_lines)
      pictures_as_text.push_back(std::move(line) + "; its text stands in its place");
    std::vector<Page>& pages = composition.pages;
    for (std::size_t i = 0; i < pages.size(); ++i) {
      // With a limit of 10, a first source of 8 pages and a second of 5, two of the second go in
      // and the note says "from its page 3 (3 of 5)". The break leaves this source only; later
      // ones are still composed and get a note each.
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
  // Needs the final count, as more digits in the door's page line push the header to the right.
  const int header_column = HeaderColumn(static_cast<int>(composed.size()));
  std::vector<std::string> files;
  for (const Composed& c : composed)
    files.push_back(PageFile(c.page, style, c.first_of_source ? header_column : 0));
  if (!WriteSeries(options.into, files, &error)) return Refuse(error);
  // The news is written all the same: a picture lost is said, not failed.
  for (const std::string& line : pictures_as_text) Refuse(line);
  if (pictures.left_out() > 0)
    Refuse("over --max-images=" + std::to_string(options.max_images) + ", " +
           std::to_string(pictures.left_out()) + " picture" +
           (pictures.left_out() == 1 ? "" : "s") + " left as text");
  for (const std::string& what : left_out)
    Refuse("over --max-pages=" + std::to_string(options.max_pages) + ", left out: " + what);
  return 0;
}
