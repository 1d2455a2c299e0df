// The random-stream tests' one alphabet: the bytes that open, feed and end
// ANSI sequences, AVATAR commands (01h to 0Eh among them), ^Y repeats and
// music strings, with a few glyphs, and whole sequences that a draw of
// single bytes seldom makes.
#pragma once

#include <cstddef>
#include <random>
#include <string>
#include <string_view>

namespace mivo::testing {

using namespace std::string_view_literals;

inline constexpr std::string_view kHotBytes =
    "\x00\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e\x0f\x16\x19\x1b\x7f"
    "0123456789;[?@<*ABCDFHJKLMNOPTZabfmsuxy\xc9\xcd\xfe\xff"sv;

// Music, colours, a parameter past 255, a pattern.
inline constexpr std::string_view kHotSequences[] = {"\x1b[M"sv, "\x1b[0;1;31m"sv, "\x1b[256M"sv,
                                                     "\x16\x19\xfe"sv};

// count draws from random: each a hot byte, but one in any_one_in any byte
// and one in sequence_one_in a whole hot sequence (0: never).
inline std::string HotStream(std::mt19937& random, std::size_t count, unsigned any_one_in = 0,
                             unsigned sequence_one_in = 0) {
  std::string stream;
  stream.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    if (any_one_in != 0 && random() % any_one_in == 0) {
      stream.push_back(static_cast<char>(random() % 256));
    } else if (sequence_one_in != 0 && random() % sequence_one_in == 0) {
      stream += kHotSequences[random() % std::size(kHotSequences)];
    } else {
      stream.push_back(kHotBytes[random() % kHotBytes.size()]);
    }
  }
  return stream;
}

}  // namespace mivo::testing
