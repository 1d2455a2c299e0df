// ASCII letter case as DOS folds it: only a to z change, every other byte
// (code page 437's accented letters included) stays as it is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace mivo {

constexpr std::uint8_t AsciiUpper(std::uint8_t c) {
  return c >= 'a' && c <= 'z' ? static_cast<std::uint8_t>(c - ('a' - 'A')) : c;
}

constexpr char AsciiUpper(char c) {
  return static_cast<char>(AsciiUpper(static_cast<std::uint8_t>(c)));
}

constexpr bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (AsciiUpper(a[i]) != AsciiUpper(b[i])) return false;
  return true;
}

}  // namespace mivo
