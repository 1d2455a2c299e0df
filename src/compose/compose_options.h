// mivonews-compose's command line: its forms and the table of its options,
// from which the parsing, the usage errors and --help all come.
#pragma once

#include <string>
#include <vector>

namespace mivo::compose {

struct ComposeOptions {
  std::vector<std::string> sources;
  std::string into;
  std::string style;
  int max_pages = 99;
  int max_items = 20;
  int max_images = 20;
  int timeout_seconds = 15;
  bool help = false;
};

// false and *error (one line naming the word) for a bad command line.
bool ParseComposeOptions(const std::vector<std::string>& words, ComposeOptions& options,
                         std::string* error);

// What mivonews-compose --help prints.
std::string ComposeUsage();

}  // namespace mivo::compose
