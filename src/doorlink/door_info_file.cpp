#include "doorlink/door_info_file.h"

#include <string>
#include <vector>

#include "dos/dos.h"

namespace mivo {
namespace {

// A node directory's drop files in the order they are looked for; of the
// DORINFOn.DEF files the lowest node (0 is node 10, as A is).
std::vector<std::string> NodeDirectoryNames() {
  std::vector<std::string> names = {"door32.sys", "door.sys"};
  for (char n : std::string("123456789A0BCDEF"))
    names.push_back(std::string("dorinfo") + n + ".def");
  names.push_back("chain.txt");
  return names;
}

}  // namespace

std::optional<DoorInfo> ReadDropFile(const CountedString& path, DropLayout layout) {
  TextFile file;
  if (OpenText(file, path) != 0) return std::nullopt;
  // Only the lines the layout reads: a huge file costs no more than those.
  std::vector<CountedString> lines(static_cast<std::size_t>(DropLayoutLines(layout)));
  for (CountedString& line : lines) line = ReadLine(file);
  CloseText(file);
  DoorInfo info = ParseDropLines(layout, lines);
  if (layout == DropLayout::kDorinfo && info.NodeText.empty()) {
    if (const int node = DorinfoNodeForName(path.view())) info.NodeText = DecimalText(node);
  }
  return info;
}

std::optional<DoorInfo> ReadDoorInfoFile(const CountedString& path) {
  return ReadDropFile(path, DropLayout::kDorinfo);
}

std::optional<DoorInfo> ReadNamedDropFile(const std::string& path, std::string* error) {
  // A directory does not open as a text file, so a failed open means: look
  // inside it for the node's drop file.
  if (!path.empty() && path.size() < 200) {
    if (auto info = ReadDropFile(CountedString(path), DropLayoutForName(path))) return info;
    for (const std::string& name : NodeDirectoryNames()) {
      const CountedString inside = CountedString(path) + "\\" + name;
      if (auto info = ReadDropFile(inside, DropLayoutForName(name))) return info;
    }
  }
  *error = "--dropfile=" + path + ": no drop file to read (a file, or a directory holding "
           "door32.sys, door.sys, dorinfoN.def or chain.txt)";
  return std::nullopt;
}

}  // namespace mivo
