// The command line as a DOS program sees it: the words after the program's
// name were one command tail, so they are joined and split again at bytes
// <= 20h (a word with blanks inside becomes several).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/counted_string.h"

namespace mivo {

class CommandLine {
 public:
  explicit CommandLine(const std::vector<std::string>& words);
  // The n-th word (1-based), at most 255 bytes; empty past the last.
  CountedString Param(int n) const;

 private:
  std::vector<std::string> params_;
};

// Words of a command line, split at bytes <= 20h.
std::vector<std::string> SplitWords(std::string_view text);

}  // namespace mivo
