#include "doorlink/door_info_file.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "console/dos.h"

namespace mivo {

std::optional<DoorInfo> ReadDropFile(const CountedString& path, DropLayout layout) {
  TextFile file;
  if (OpenText(file, path) != 0) return std::nullopt;
  // The text up to its first 1Ah, or until it holds every line the layout
  // reads: a huge file costs no more than its first lines.
  const std::ptrdiff_t wanted = DropLayoutLines(layout);
  std::string text;
  std::uint8_t block[4096];
  std::ptrdiff_t line_ends = 0;
  while (line_ends < wanted) {
    const std::size_t n = ReadTextBlock(file, block, sizeof block);
    if (n == 0) break;
    text.append(reinterpret_cast<const char*>(block), n);
    line_ends += std::count(block, block + n, '\r');
  }
  CloseText(file);
  return ParseDropFile(layout, text);
}

std::optional<DoorInfo> ReadDoorInfoFile(const CountedString& path) {
  return ReadDropFile(path, DropLayout::kDorinfo);
}

std::optional<DoorInfo> ReadNamedDropFile(const std::string& path, std::string* error) {
  // A directory does not open as a text file, so a failed open means: look
  // inside it for the node's drop file.
  if (!path.empty() && path.size() < 200) {
    if (auto info = ReadDropFile(CountedString(path), DropLayoutForName(path))) return info;
    for (const char* name : {"door32.sys", "door.sys", "dorinfo1.def"}) {
      const CountedString inside = CountedString(path) + "\\" + name;
      if (auto info = ReadDropFile(inside, DropLayoutForName(name))) return info;
    }
  }
  *error = "--dropfile=" + path + ": no drop file to read (a file, or a directory holding "
           "door32.sys, door.sys or dorinfo1.def)";
  return std::nullopt;
}

}  // namespace mivo
