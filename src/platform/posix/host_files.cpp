// Host files on POSIX: temporary names beside the target, fsync before the
// rename, renameat2's exchange for a directory that is already there.
#include "dos/host_files.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

namespace mivo {
namespace {

// Returns false so that callers can end with ok || Failed(...); error may be null.
bool Failed(const std::string& path, int err, std::string* error) {
  if (error != nullptr) *error = path + ": " + std::strerror(err);
  return false;
}

// The path without trailing slashes: "out/" names the directory "out".
std::filesystem::path Named(const std::string& path) {
  std::filesystem::path p(path);
  return p.has_filename() ? p : p.parent_path();
}

// A bare name has no parent path, so "." stands in: "out/" gives ".", and "www/out" gives "www".
std::string Parent(const std::string& path) {
  const std::filesystem::path parent = Named(path).parent_path();
  return parent.empty() ? "." : parent.string();
}

std::string BaseName(const std::string& path) { return Named(path).filename().string(); }

mode_t Umask() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

bool WriteAll(int fd, std::string_view bytes) {
  // A write may take only part of the bytes, so the rest is offered again. On failure errno is
  // left for the caller to read.
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

void SyncDirectory(const std::string& dir) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    ::fsync(fd);  // makes the rename durable; best effort
    ::close(fd);
  }
}

}  // namespace

// A regular file is replaced whole: the bytes go to a temporary file that is then renamed over
// path, so a reader opening it finds the old contents or the new, not a mix. If a step up to the
// rename fails, the old file stays as it was.
bool WriteFileReplacing(const std::string& path, std::string_view bytes, std::string* error) {
  struct stat st;
  if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return Failed(path, EISDIR, error);
  if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    // A device or pipe cannot be replaced by renaming.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return Failed(path, errno, error);
    const bool ok = WriteAll(fd, bytes);
    const int err = errno;
    ::close(fd);
    return ok || Failed(path, err, error);
  }
  // The temporary file shares the target's directory because rename cannot cross file systems:
  // "news/a.txt" gives "news/.a.txt.XXXXXX".
  std::string temp = Parent(path) + "/." + BaseName(path) + ".XXXXXX";
  std::vector<char> name(temp.begin(), temp.end());
  name.push_back('\0');
  const int fd = ::mkstemp(name.data());
  if (fd < 0) return Failed(path, errno, error);
  temp = name.data();
  // The chain stops at the first failure, so errno still belongs to that step. The fsync must come
  // before the rename, or a crash could leave the new name on incomplete data.
  const bool ok = ::fchmod(fd, 0666 & ~Umask()) == 0 && WriteAll(fd, bytes) && ::fsync(fd) == 0;
  int err = errno;
  if (::close(fd) != 0 && ok && errno != EINTR) err = errno;
  if (!ok || ::rename(temp.c_str(), path.c_str()) != 0) {
    if (ok) err = errno;
    ::unlink(temp.c_str());
    return Failed(path, err, error);
  }
  SyncDirectory(Parent(path));
  return true;
}

// Makes an empty directory that SwapDirectoryIn can later move into target's place, and returns
// its path, or "" on failure. "www/out/" gives "www/.out.new-XXXXXX" with the X's filled in;
// missing parents are created first.
std::string MakeSiblingDirectory(const std::string& target, std::string* error) {
  std::error_code made;
  std::filesystem::create_directories(Parent(target), made);
  if (made) {
    Failed(Parent(target), made.value(), error);
    return "";
  }
  std::string temp = Parent(target) + "/." + BaseName(target) + ".new-XXXXXX";
  std::vector<char> name(temp.begin(), temp.end());
  name.push_back('\0');
  if (::mkdtemp(name.data()) == nullptr) {
    Failed(target, errno, error);
    return "";
  }
  // mkdtemp's 0700 would hide the edition from a web server.
  ::chmod(name.data(), 0777 & ~Umask());
  return name.data();
}

// Puts the staging tree at target and deletes the tree that was there. After success the staging
// path is gone, so the caller has nothing left to remove.
bool SwapDirectoryIn(const std::string& staging, const std::string& target, std::string* error) {
  struct stat st;
  // lstat does not follow links, so a target that is a symbolic link is refused with ENOTDIR even
  // when it points to a directory.
  if (::lstat(target.c_str(), &st) != 0) {
    if (errno != ENOENT) return Failed(target, errno, error);
    if (::rename(staging.c_str(), target.c_str()) != 0) return Failed(target, errno, error);
    SyncDirectory(Parent(target));
    return true;
  }
  if (!S_ISDIR(st.st_mode)) return Failed(target, ENOTDIR, error);
  // The exchange is one atomic step, so target names a complete tree throughout.
  if (::renameat2(AT_FDCWD, staging.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) != 0) {
    if (errno != EINVAL && errno != ENOSYS) return Failed(target, errno, error);
    // No exchange on this file system: the old tree steps aside first.
    const std::string old = staging + ".old";
    // Between these two renames target does not exist; if the second fails, the old tree is moved
    // back.
    if (::rename(target.c_str(), old.c_str()) != 0) return Failed(target, errno, error);
    if (::rename(staging.c_str(), target.c_str()) != 0) {
      // Saved before the rename back can change errno.
      const int err = errno;
      ::rename(old.c_str(), target.c_str());
      return Failed(target, err, error);
    }
    RemoveTree(old);
  } else {
    RemoveTree(staging);  // now the old edition
  }
  SyncDirectory(Parent(target));
  return true;
}

void RemoveTree(const std::string& path) {
  std::error_code ec;
  // With ec, file system errors do not throw, and they are dropped here: leftovers do not turn a
  // finished swap into a failure.
  std::filesystem::remove_all(path, ec);
}

// O_APPEND puts each write at the file's current end. Bytes written before a failure stay in the
// file, and nothing is fsynced.
bool AppendToFile(const std::string& path, std::string_view bytes, std::string* error) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666);
  if (fd < 0) return Failed(path, errno, error);
  bool ok = WriteAll(fd, bytes);
  int err = ok ? 0 : errno;
  // A close error counts only when the writes succeeded, so the first failure is the one reported.
  if (::close(fd) != 0 && ok) {
    ok = false;
    err = errno;
  }
  return ok || Failed(path, err, error);
}

}  // namespace mivo
