// mivonews-compose's command line, read by a small table of its options
// (name, whether it takes a value, what it sets, its help line).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace mivo::compose {

struct ComposeOptions {
  std::vector<std::string> sources;
  std::string into;
  std::string style;
  int max_pages = 99;
  int max_items = 20;
  int timeout_seconds = 15;
  bool help = false;
};

// false and *error (one line naming the word) for a bad command line.
bool ParseComposeOptions(const std::vector<std::string>& words, ComposeOptions& options,
                         std::string* error);

// The usage text, its option lines from the table.
std::string ComposeUsage();

}  // namespace mivo::compose
