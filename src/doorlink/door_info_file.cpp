#include "doorlink/door_info_file.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "console/dos.h"

namespace mivo {

std::optional<DoorInfo> ReadDoorInfoFile(const CountedString& path) {
  TextFile file;
  if (OpenText(file, path) != 0) return std::nullopt;
  // The text up to its first 1Ah, or until it holds every line the layout
  // reads: a huge file costs no more than its first lines.
  std::string text;
  std::uint8_t block[4096];
  std::ptrdiff_t line_ends = 0;
  while (line_ends < kDorinfoLines) {
    const std::size_t n = ReadTextBlock(file, block, sizeof block);
    if (n == 0) break;
    text.append(reinterpret_cast<const char*>(block), n);
    line_ends += std::count(block, block + n, '\r');
  }
  CloseText(file);
  return ParseDoorInfo(text);
}

}  // namespace mivo
