// Host files outside the DOS services: the pictures and web pages that the
// previews and the web edition write, each whole or not at all. Implemented
// by each platform (posix/, win32/). false or "" and *error ("PATH: reason")
// on failure.
#pragma once

#include <string>
#include <string_view>

namespace mivo {

// bytes to path, written beside it and renamed into place (a device or pipe
// is written directly); a failed write leaves the old file as it was.
bool WriteFileReplacing(const std::string& path, std::string_view bytes, std::string* error);

// A new empty directory beside target, in its parent (made first when missing,
// as mkdir -p would), to build a replacement in.
std::string MakeSiblingDirectory(const std::string& target, std::string* error);

// Puts the directory staging (a sibling of target) in target's place: when
// target exists the two are swapped in one step and the old tree removed.
bool SwapDirectoryIn(const std::string& staging, const std::string& target, std::string* error);

// Removes a tree that was being built; best effort.
void RemoveTree(const std::string& path);

// bytes added at the end of path (made if missing) in one write, so that
// several programs can add lines to one file without mixing them.
bool AppendToFile(const std::string& path, std::string_view bytes, std::string* error);

}  // namespace mivo
