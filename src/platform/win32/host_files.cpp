// Host files on Windows: temporary names beside the target, flushed before
// MoveFileEx replaces it; a directory steps aside for its replacement.
#include "dos/host_files.h"

#include <filesystem>

#include "platform/win32/win32.h"

namespace mivo {
namespace {

// Writes, replaces and appends host files, and puts whole directories in place. New content is
// first built under a temporary name in the target's own directory, then renamed over the target,
// so a failed write leaves the old file as it was. For a directory, MakeSiblingDirectory comes
// first, the caller fills the result, and SwapDirectoryIn renames it into place. Errors come back
// as "path: reason" text, and a null error pointer drops the text.
bool Failed(const std::string& path, DWORD err, std::string* error) {
  if (error != nullptr) *error = path + ": " + WindowsReason(err);
  return false;
}

// The path without trailing separators: "out\" names the directory "out".
std::string Named(std::string path) {
  while (path.size() > 1 && (path.back() == '\\' || path.back() == '/')) path.pop_back();
  return path;
}

// The separator stays on the result: "a\b\" gives "a\", "C:x" gives "C:", and a bare "b" gives
// ".".
std::string Parent(const std::string& path) {
  const std::string named = Named(path);
  const std::size_t slash = named.find_last_of("\\/:");
  return slash == std::string::npos ? "." : named.substr(0, slash + 1);
}

std::string BaseName(const std::string& path) {
  const std::string named = Named(path);
  const std::size_t slash = named.find_last_of("\\/:");
  return slash == std::string::npos ? named : named.substr(slash + 1);
}

std::string Beside(const std::string& target, const char* tag) {
  const std::string parent = Parent(target);
  const std::string dir = parent == "." ? "" : parent;
  // With process 812 and tick count 1234567, "out\pic.png" and ".new-" give
  // "out\.pic.png.new-812-34567".
  return dir + "." + BaseName(target) + tag + std::to_string(GetCurrentProcessId()) + "-" +
         std::to_string(GetTickCount64() % 100000);
}

bool WriteBytes(HANDLE h, std::string_view bytes, DWORD& err) {
  while (!bytes.empty()) {
    DWORD written = 0;
    // WriteFile takes a 32-bit count, so longer input goes out in pieces of at most 1 GiB.
    const DWORD chunk = bytes.size() > 0x40000000 ? 0x40000000 : static_cast<DWORD>(bytes.size());
    if (!WriteFile(h, bytes.data(), chunk, &written, nullptr) || written == 0) {
      err = written == 0 && GetLastError() == 0 ? ERROR_DISK_FULL : GetLastError();
      return false;
    }
    bytes.remove_prefix(written);
  }
  return true;
}

// dir and the directories above it that are missing, as mkdir -p.
bool MakeDirectories(const std::string& dir, std::string* error) {
  const std::string named = Named(dir);
  const DWORD attributes = GetFileAttributesW(Wide(named).c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES)
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) || Failed(named, ERROR_DIRECTORY, error);
  const std::string parent = Parent(named);
  // Parents are made first: "a\b\c" makes "a", then "a\b". A root is its own parent, which ends
  // the recursion.
  if (parent != "." && Named(parent) != named && !MakeDirectories(parent, error)) return false;
  // Another process may have made the directory since the check above, so finding it there counts
  // as success.
  if (!CreateDirectoryW(Wide(named).c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
    return Failed(named, GetLastError(), error);
  return true;
}

}  // namespace

bool WriteFileReplacing(const std::string& path, std::string_view bytes, std::string* error) {
  const std::string temp = Beside(path, ".new-");
  // CREATE_NEW refuses a name already taken, so the delete below can only hit a file made here.
  HANDLE h = CreateFileW(Wide(temp).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return Failed(path, GetLastError(), error);
  DWORD err = 0;
  bool ok = WriteBytes(h, bytes, err);
  if (ok && !FlushFileBuffers(h)) {
    ok = false;
    err = GetLastError();
  }
  // The handle shares nothing, so the rename would fail while it is open.
  CloseHandle(h);
  if (ok && !MoveFileExW(Wide(temp).c_str(), Wide(path).c_str(),
                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    ok = false;
    // Kept now, since DeleteFileW may overwrite the last error.
    err = GetLastError();
  }
  if (!ok) DeleteFileW(Wide(temp).c_str());
  return ok || Failed(path, err, error);
}

// Returns the new empty directory's path, or "" on failure.
std::string MakeSiblingDirectory(const std::string& target, std::string* error) {
  if (Parent(target) != "." && !MakeDirectories(Parent(target), error)) return "";
  const std::string dir = Beside(target, ".new-");
  if (!CreateDirectoryW(Wide(dir).c_str(), nullptr)) {
    Failed(target, GetLastError(), error);
    return "";
  }
  return dir;
}

// Both paths must be on one volume, because the moves do not allow copying. On failure the staging
// directory is left to the caller.
bool SwapDirectoryIn(const std::string& staging, const std::string& target, std::string* error) {
  const DWORD attributes = GetFileAttributesW(Wide(target).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    if (!MoveFileExW(Wide(staging).c_str(), Wide(target).c_str(), 0))
      return Failed(target, GetLastError(), error);
    return true;
  }
  if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) return Failed(target, ERROR_DIRECTORY, error);
  // No exchange in one step here: the old tree steps aside first.
  const std::string old = staging + ".old";
  if (!MoveFileExW(Wide(target).c_str(), Wide(old).c_str(), 0))
    return Failed(target, GetLastError(), error);
  if (!MoveFileExW(Wide(staging).c_str(), Wide(target).c_str(), 0)) {
    const DWORD err = GetLastError();
    // Puts the old tree back under its name; the error reported is that of the failed move.
    MoveFileExW(Wide(old).c_str(), Wide(target).c_str(), 0);
    return Failed(target, err, error);
  }
  RemoveTree(old);
  return true;
}

void RemoveTree(const std::string& path) {
  std::error_code ec;
  // The error code overload keeps failures from throwing; they are ignored, so leftovers may
  // remain.
  std::filesystem::remove_all(std::filesystem::path(Wide(path)), ec);
}

bool AppendToFile(const std::string& path, std::string_view bytes, std::string* error) {
  // FILE_APPEND_DATA alone: every write goes to the end, one line at a time.
  HANDLE h = CreateFileW(Wide(path).c_str(), FILE_APPEND_DATA,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return Failed(path, GetLastError(), error);
  DWORD err = 0;
  const bool ok = WriteBytes(h, bytes, err);
  CloseHandle(h);
  // Bytes appended before a failure stay in the file.
  return ok || Failed(path, err, error);
}

}  // namespace mivo
