/*
 * Joins the argument words into one tail and splits it afresh, so Param's numbering can differ
 * from the caller's.
 */
#include "dos/command_line.h"

#include <cstdint>

namespace mivo {

std::vector<std::string> SplitWords(std::string_view text) {
  std::vector<std::string> words;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && static_cast<std::uint8_t>(text[i]) <= 0x20) ++i;
    // Compared unsigned, so bytes from 80h up stay inside words even where char is signed.
    std::size_t start = i;
    while (i < text.size() && static_cast<std::uint8_t>(text[i]) > 0x20) ++i;
    // After trailing blanks i equals start, and no empty word is stored.
    if (i > start) words.emplace_back(text.substr(start, i - start));
  }
  return words;
}

CommandLine::CommandLine(const std::vector<std::string>& words) {
  std::string tail;
  for (const std::string& word : words) {
    if (!tail.empty()) tail += ' ';
    tail += word;
  }
  params_ = SplitWords(tail);
}

CountedString CommandLine::Param(int n) const {
  // Without the lower bound, 0 would wrap to the largest index.
  if (n < 1 || static_cast<std::size_t>(n) > params_.size()) return {};
  return CountedString(params_[static_cast<std::size_t>(n) - 1]);
}

}  // namespace mivo
