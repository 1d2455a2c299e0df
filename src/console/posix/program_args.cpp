// The command line and the environment as DOS programs see them.
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include "console/dos.h"

namespace mivo {
namespace {

std::vector<std::string>& Params() {
  static std::vector<std::string> params;
  return params;
}

}  // namespace

std::vector<std::string> SplitWords(std::string_view text) {
  std::vector<std::string> words;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && static_cast<std::uint8_t>(text[i]) <= 0x20) ++i;
    std::size_t start = i;
    while (i < text.size() && static_cast<std::uint8_t>(text[i]) > 0x20) ++i;
    if (i > start) words.emplace_back(text.substr(start, i - start));
  }
  return words;
}

void SetCommandLine(const std::vector<std::string>& words) {
  // The words were one command tail on DOS: joined, then split again, so a
  // word with blanks inside becomes several.
  std::string tail;
  for (const std::string& word : words) {
    if (!tail.empty()) tail += ' ';
    tail += word;
  }
  Params() = SplitWords(tail);
}

CountedString ProgramParam(int n) {
  if (n == 0) {
    char path[PATH_MAX];
    ssize_t len = ::readlink("/proc/self/exe", path, sizeof path);
    return len > 0 ? CountedString(std::string_view(path, static_cast<std::size_t>(len)))
                   : CountedString();
  }
  if (n < 0 || static_cast<std::size_t>(n) > Params().size()) return {};
  return CountedString(Params()[static_cast<std::size_t>(n) - 1]);
}

CountedString EnvValue(const CountedString& name) {
  std::string upper(name.view());
  if (upper.empty() || upper.find('=') != std::string::npos) return {};
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  const char* value = std::getenv(upper.c_str());
  return value ? CountedString(value) : CountedString();
}

}  // namespace mivo
