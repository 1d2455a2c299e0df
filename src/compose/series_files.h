// The few file operations writing a series needs, inside one directory; by
// the platform (posix/series_files.cpp). false and *error ("PATH: reason").
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace mivo::compose {

// The names in dir (not "." and ".."); false when dir is no readable directory.
bool NamesIn(const std::string& dir, std::vector<std::string>& names, std::string* error);

// Whether dir/name is a regular file (a link to one counts).
bool IsFileIn(const std::string& dir, const std::string& name);

// bytes in a new file of dir whose name no door looks at (it starts with a
// dot); the mode of the file named like_name if
// there is one, else what the umask leaves of 0666. *name is the new file's.
bool WriteHiddenFile(const std::string& dir, std::string_view bytes, const std::string& like_name,
                     std::string* name, std::string* error);

// The files written into dir, on disk.
bool SyncFilesIn(const std::string& dir, std::string* error);

// In one step: a reader sees the old file or the new one.
bool RenameIn(const std::string& dir, const std::string& from, const std::string& to,
              std::string* error);
bool RemoveIn(const std::string& dir, const std::string& name, std::string* error);

// The directory's entries on disk (the renames survive a crash).
void SyncDirectory(const std::string& dir);

}  // namespace mivo::compose
