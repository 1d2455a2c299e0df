/*
 * Works on the files of one directory by name: lists them, writes new contents under hidden
 * temporary names, and renames or removes them. WriteHiddenFile flushes nothing itself;
 * SyncFilesIn flushes what has been written so far in one go, so it belongs before the renames,
 * and SyncDirectory after them makes the new names durable. Steps that take an error string fill
 * it with a path and the system's reason, while SyncDirectory reports nothing.
 */
#include "compose/series_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace mivo::compose {
namespace {

// The default code is read at each call, so a caller that cleans up first must save errno and pass
// it.
bool Fail(const std::string& path, std::string* error, int code = errno) {
  if (error) *error = path + ": " + std::strerror(code);
  return false;
}

std::string Join(const std::string& dir, const std::string& name) {
  return dir.ends_with('/') ? dir + name : dir + "/" + name;
}

}  // namespace

bool NamesIn(const std::string& dir, std::vector<std::string>& names, std::string* error) {
  struct Closer {
    void operator()(DIR* d) const { closedir(d); }
  };
  std::unique_ptr<DIR, Closer> d(opendir(dir.c_str()));
  if (!d) return Fail(dir, error);
  names.clear();
  // readdir returns null both at the end and on failure; only errno, cleared before each call,
  // tells them apart.
  errno = 0;
  while (const dirent* entry = readdir(d.get())) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
    errno = 0;
  }
  if (errno != 0) return Fail(dir, error);
  return true;
}

bool IsFileIn(const std::string& dir, const std::string& name) {
  struct stat st {};
  // stat follows links, so a link to a regular file counts.
  return stat(Join(dir, name).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool WriteHiddenFile(const std::string& dir, std::string_view bytes, const std::string& like_name,
                     std::string* name, std::string* error) {
  std::string path = Join(dir, ".mivonews-compose-XXXXXX");
  const int fd = mkstemp(path.data());
  if (fd < 0) return Fail(dir, error);
  *name = path.substr(path.rfind('/') + 1);
  mode_t mode = 0;
  struct stat like {};
  if (!like_name.empty() && stat(Join(dir, like_name).c_str(), &like) == 0) {
    mode = like.st_mode & 07777;
  } else {
    // umask can be read only by setting it, so it is set and put back, once per run; with 022 a
    // new file gets 0644.
    static const mode_t mask = [] {
      const mode_t m = umask(0);
      umask(m);
      return m;
    }();
    mode = 0666 & ~mask;
  }
  // mkstemp creates the file with 0600, so the wanted mode is set explicitly.
  bool ok = fchmod(fd, mode) == 0;
  for (std::size_t done = 0; ok && done < bytes.size();) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = false;
      // A write of zero bytes sets no errno, so one is supplied for the message.
      if (n == 0) errno = ENOSPC;
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  // Saved because close and unlink may change errno.
  const int code = errno;
  if (close(fd) != 0 && ok) return Fail(path, error);
  if (!ok) {
    unlink(path.c_str());
    return Fail(path, error, code);
  }
  return true;
}

bool RenameIn(const std::string& dir, const std::string& from, const std::string& to,
              std::string* error) {
  if (std::rename(Join(dir, from).c_str(), Join(dir, to).c_str()) != 0)
    return Fail(Join(dir, to), error);
  return true;
}

bool RemoveIn(const std::string& dir, const std::string& name, std::string* error) {
  // A file already gone counts as removed.
  if (unlink(Join(dir, name).c_str()) != 0 && errno != ENOENT) return Fail(Join(dir, name), error);
  return true;
}

bool SyncFilesIn(const std::string& dir, std::string* error) {
  const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY);
  if (fd < 0) return Fail(dir, error);
  // One flush of the file system for all the new pages: a fsync for each
  // costs a disk's round trip per page.
  const bool ok = syncfs(fd) == 0;
  const int code = errno;
  close(fd);
  return ok || Fail(dir, error, code);
}

void SyncDirectory(const std::string& dir) {
  const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

}  // namespace mivo::compose
