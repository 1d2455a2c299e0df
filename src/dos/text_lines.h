// The line rule of the programs' text files (configuration and drop files),
// written once for both platforms' ReadLine and the drop-file parser: a line
// ends at CR LF, at CR, or at a lone LF (Linux BBSes and editors write LF
// alone); the text ends in front of the first 1Ah; a longer line keeps its
// first 255 bytes and the rest is skipped. A UTF-8 byte-order mark at the
// start of the file is not part of line 1.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/counted_string.h"

namespace mivo {

inline constexpr std::uint8_t kEndOfText = 0x1A;
inline constexpr std::string_view kByteOrderMark{"\xEF\xBB\xBF", 3};

// The next line from in, which gives More() (a byte is there, reading on if
// need be), Peek() and Skip(). A 1Ah is left unread: the text ends there.
template <typename Source>
CountedString ReadTextLine(Source& in) {
  CountedString line;
  for (;;) {
    if (!in.More()) return line;
    const std::uint8_t c = in.Peek();
    if (c == kEndOfText) return line;
    in.Skip();
    if (c == '\n') return line;
    if (c == '\r') break;
    line.push_back(c);  // beyond 255 bytes the rest of the line is dropped
  }
  if (in.More() && in.Peek() == '\n') in.Skip();
  return line;
}

// How many bytes of a byte-order mark bytes starts with (0 or 3).
inline std::size_t ByteOrderMarkLength(std::string_view bytes) {
  return bytes.substr(0, kByteOrderMark.size()) == kByteOrderMark ? kByteOrderMark.size() : 0;
}

// Trailing blanks off a path or a number read from a line; names stay whole.
inline CountedString WithoutTrailingBlanks(CountedString text) {
  std::size_t n = text.size();
  while (n > 0 && text[n - 1] == ' ') --n;
  text.Truncate(n);
  return text;
}

}  // namespace mivo
