// The DOS file services on Windows, where the file system already has DOS's
// separators and letter case: the text files' handles (file_handle.h; the
// text files themselves are dos/text_file.cpp), directory search, erase and
// the environment, Windows error codes as DOS codes.
#include <algorithm>
#include <string>
#include <vector>

#include "base/ascii.h"
#include "dos/dos.h"
#include "dos/file_handle.h"
#include "dos/wildcard.h"
#include "platform/win32/win32.h"

namespace mivo {

std::string HostPath(const CountedString& dos_path) { return std::string(dos_path.view()); }

namespace file_handle {

// Returns 0 or a DOS error code; *handle is set only on success, and the caller then has to close
// it.
int OpenForReading(const CountedString& name, int* handle) {
  const std::string path = HostPath(name);
  if (path.empty()) return kFileNotFound;
  // A directory fails here with "access denied", as on DOS.
  HANDLE h = CreateFileW(Wide(path).c_str(), GENERIC_READ,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return DosErrorFromWindows(GetLastError(), false);
  // Such names can open without an error, so the type is checked on the open handle, which must be
  // closed before the refusal or it would leak.
  if (GetFileType(h) != FILE_TYPE_DISK) {  // NUL, CON, a pipe
    CloseHandle(h);
    return kAccessDenied;
  }
  *handle = HandleToInt(h);
  return 0;
}

// An existing file is emptied at once. Others may read it while it is being written, but not open
// it for writing.
int CreateForWriting(const CountedString& name, int* handle) {
  HANDLE h = CreateFileW(Wide(HostPath(name)).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                         CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return DosErrorFromWindows(GetLastError(), true);
  *handle = HandleToInt(h);
  return 0;
}

// Creates a new file under a temporary name built from the target's path. The caller writes to it
// and can then put it in the target's place with Rename. beside is filled in only on success.
int CreateBeside(const CountedString& name, Beside* beside) {
  std::string target = HostPath(name);
  const DWORD attributes = GetFileAttributesW(Wide(target).c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
    return kAccessDenied;
  // Hidden as well as a dot name: the half-written file stays out of searches.
  const std::string prefix = BesidePrefix(target, "\\/:");
  // Numbering starts at the process id, cut to six digits: 1234567 tries 234567, then 234568.
  // CREATE_NEW refuses a name already in use, so a file left by another program is never
  // overwritten.
  for (unsigned n = GetCurrentProcessId();; ++n) {
    std::string temp = prefix + std::to_string(n % 1000000);
    HANDLE h = CreateFileW(Wide(temp).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_HIDDEN, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
      beside->handle = HandleToInt(h);
      beside->temp = std::move(temp);
      beside->target = std::move(target);
      return 0;
    }
    if (GetLastError() != ERROR_FILE_EXISTS) return DosErrorFromWindows(GetLastError(), true);
  }
}

// One call reads at most 1 GiB, since a larger size might not fit a DWORD. *got may be less than
// size, and 0 with a return of 0 means the end of the file.
int Read(int handle, std::uint8_t* to, std::size_t size, std::size_t* got) {
  DWORD n = 0;
  const DWORD chunk = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
  if (!ReadFile(IntToHandle(handle), to, chunk, &n, nullptr))
    return DosErrorFromWindows(GetLastError(), false);
  *got = n;
  return 0;
}

// Goes on until every byte is written, in pieces of at most 1 GiB: 2.5 GiB takes at least three
// rounds. After an error, the pieces already written stay in the file.
int WriteAll(int handle, const std::uint8_t* bytes, std::size_t size) {
  while (size > 0) {
    DWORD written = 0;
    const DWORD chunk = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
    if (!WriteFile(IntToHandle(handle), bytes, chunk, &written, nullptr))
      return DosErrorFromWindows(GetLastError(), true);
    // A write that succeeds but takes nothing would repeat for ever, so it is reported as a full
    // disk.
    if (written == 0) return DosErrorFromWindows(ERROR_DISK_FULL, true);
    bytes += written;
    size -= written;
  }
  return 0;
}

// FlushFileBuffers needs write access, so a handle from OpenForReading fails here.
int Sync(int handle) {
  return FlushFileBuffers(IntToHandle(handle)) ? 0 : DosErrorFromWindows(GetLastError(), true);
}

int Close(int handle) {
  return CloseHandle(IntToHandle(handle)) ? 0 : DosErrorFromWindows(GetLastError(), true);
}

int Rename(const std::string& from, const std::string& to) {
  // The new file was made hidden while it was being written.
  SetFileAttributesW(Wide(from).c_str(), FILE_ATTRIBUTE_NORMAL);
  // Replaces an existing target, and returns only once the move has reached the disk. If it fails,
  // the source stays under its old name, no longer hidden.
  if (!MoveFileExW(Wide(from).c_str(), Wide(to).c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return DosErrorFromWindows(GetLastError(), true);
  return 0;
}

void Remove(const std::string& path) { DeleteFileW(Wide(path).c_str()); }

}  // namespace file_handle

// Lists the whole directory and filters it here, so that DOS's wildcard rules decide and not
// Windows's. All matches are collected before FirstMatch gets them, so no find handle stays open
// between searches.
int SearchFirst(const CountedString& pattern, std::uint8_t attr, SearchRecord& rec) {
  rec.matches.clear();
  rec.next = 0;
  rec.name.clear();
  const std::string text(pattern.view());
  const std::size_t slash = text.find_last_of("\\/:");
  const std::string dir = slash == std::string::npos ? "" : text.substr(0, slash + 1);
  const std::string name_part = slash == std::string::npos ? text : text.substr(slash + 1);

  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW(Wide(dir + "*").c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) {
    const DWORD err = GetLastError();
    // An empty drive root has not even a "." entry, so finding nothing there does not mean that
    // the path is missing.
    if (err == ERROR_FILE_NOT_FOUND || err == ERROR_NO_MORE_FILES) return kNoMoreFiles;
    return err == ERROR_PATH_NOT_FOUND || err == ERROR_DIRECTORY || err == ERROR_INVALID_NAME
               ? kPathNotFound
               : DosErrorFromWindows(err, false);
  }
  const bool wild = name_part.find_first_of("*?") != std::string::npos;
  std::vector<std::string> found;
  do {
    const std::string entry = Utf8(data.cFileName);
    if (entry == "." || entry == "..") continue;
    // Dot names count as hidden too, whatever their attributes say.
    const bool hidden = entry[0] == '.' || (data.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN);
    if (hidden && !(attr & kAttrHidden)) continue;
    if (wild ? !DosWildMatch(name_part, entry) : !SameIgnoringCase(name_part, entry)) continue;
    const bool directory = data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY;
    const bool device = data.dwFileAttributes & FILE_ATTRIBUTE_DEVICE;
    if (device) continue;
    // The directory bit adds directories to the files; it does not leave the files out.
    if (!directory || (attr & kAttrDirectory)) found.push_back(entry);
  } while (FindNextFileW(find, &data));
  FindClose(find);
  return FirstMatch(rec, std::move(found), wild, name_part);
}

int EraseFile(const CountedString& name) {
  const std::string path = HostPath(name);
  if (path.empty()) return kFileNotFound;
  const DWORD attributes = GetFileAttributesW(Wide(path).c_str());
  // A missing file gets past this check and takes its error from DeleteFileW.
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
    return kAccessDenied;
  if (!DeleteFileW(Wide(path).c_str())) return DosErrorFromWindows(GetLastError(), true);
  return 0;
}

// An unset variable, an empty one and an impossible name all give an empty string.
CountedString EnvValue(const CountedString& name) {
  std::string upper(name.view());
  if (upper.empty() || upper.find('=') != std::string::npos) return {};
  for (char& c : upper) c = AsciiUpper(c);
  const std::wstring wide = Wide(upper);
  const DWORD n = GetEnvironmentVariableW(wide.c_str(), nullptr, 0);
  if (n == 0) return {};
  std::wstring value(n, L'\0');
  const DWORD got = GetEnvironmentVariableW(wide.c_str(), value.data(), n);
  // The first call's size counts the closing null and the second's does not: for ABC, n is 4 and
  // got is 3, so this cuts the null off.
  value.resize(got);
  return CountedString(Utf8(value));
}

}  // namespace mivo
