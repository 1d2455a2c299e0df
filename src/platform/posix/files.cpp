// The DOS file services on a POSIX file system: "\" separators and
// case-insensitive names, the text files' handles (file_handle.h; the text
// files themselves are dos/text_file.cpp), directory search and erase.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/ascii.h"
#include "dos/dos.h"
#include "dos/file_handle.h"
#include "dos/wildcard.h"
#include "platform/posix/write_all.h"

namespace mivo {
namespace {

std::string JoinPath(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  if (dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

// The first name in dir (byte order) equal to name ignoring case; empty when none.
std::string FindIgnoringCase(const std::string& dir, const std::string& name) {
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (d == nullptr) return {};
  std::string best;
  while (dirent* e = ::readdir(d)) {
    std::string_view entry(e->d_name);
    if (SameIgnoringCase(entry, name) && (best.empty() || entry < best)) best = entry;
  }
  ::closedir(d);
  return best;
}

void IgnoreFileSizeSignal() {
  // Over the file-size limit a write must fail with EFBIG (a run-time error),
  // not kill the program before the terminal is restored.
  std::signal(SIGXFSZ, SIG_IGN);
}

// path with "/" separators, its names matched without regard to case
// component by component when look_up (else taken as they are).
std::string ResolvePath(const std::string& path, bool look_up) {
  std::string out = path[0] == '/' ? "/" : "";
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    std::string component = path.substr(start, end - start);
    start = end + 1;
    if (component.empty()) continue;
    if (look_up && component != "." && component != "..") {
      std::string exact = JoinPath(out, component);
      struct stat st;
      if (::lstat(exact.c_str(), &st) != 0) {
        std::string found = errno == ENOENT ? FindIgnoringCase(out, component) : std::string();
        if (found.empty()) {
          look_up = false;
        } else {
          component = found;
        }
      }
    }
    out = JoinPath(out, component);
  }
  if (path.back() == '/' && !out.empty() && out.back() != '/') out += '/';
  return out;
}

}  // namespace

std::string HostPath(const CountedString& dos_path) {
  std::string path(dos_path.view());
  std::replace(path.begin(), path.end(), '\\', '/');
  if (path.empty()) return path;
  // Spelt exactly as it is on disk (the usual case): one look, not one a name.
  std::string exact = ResolvePath(path, false);
  struct stat st;
  if (::lstat(exact.c_str(), &st) == 0) return exact;
  return ResolvePath(path, true);
}

namespace file_handle {

int OpenForReading(const CountedString& name, int* handle) {
  std::string path(name.view());
  std::replace(path.begin(), path.end(), '\\', '/');
  // Non-blocking so a FIFO with no writer cannot hang the open; it is refused below.
  constexpr int kFlags = O_RDONLY | O_CLOEXEC | O_NONBLOCK;
  // The name as it is spelt first (an exact spelling wins anyway); the
  // search without regard to case only when that is not there.
  int fd = path.empty() ? -1 : ::open(ResolvePath(path, false).c_str(), kFlags);
  if (fd < 0 && (path.empty() || errno == ENOENT || errno == ENOTDIR))
    fd = ::open(HostPath(name).c_str(), kFlags);
  if (fd < 0) return DosErrorFromErrno(errno, false);
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    const int err = errno;
    ::close(fd);
    return DosErrorFromErrno(err, false);
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    return kAccessDenied;
  }
  // O_NONBLOCK stays: it changes nothing for a regular file.
  *handle = fd;
  return 0;
}

int CreateForWriting(const CountedString& name, int* handle) {
  IgnoreFileSizeSignal();
  // Non-blocking so a FIFO with no reader fails instead of hanging.
  const int fd =
      ::open(HostPath(name).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NONBLOCK, 0666);
  if (fd < 0) return DosErrorFromErrno(errno, true);
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  *handle = fd;
  return 0;
}

int CreateBeside(const CountedString& name, Beside* beside) {
  IgnoreFileSizeSignal();
  std::string target = HostPath(name);
  mode_t mode;
  struct stat st;
  if (::stat(target.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return kAccessDenied;
    // A device or pipe cannot be replaced by renaming; it is written directly.
    if (!S_ISREG(st.st_mode)) return CreateForWriting(name, &beside->handle);
    // Replace what a symbolic link points to, not the link itself.
    if (char* real = ::realpath(target.c_str(), nullptr)) {
      target = real;
      std::free(real);
    }
    mode = st.st_mode & 07777;
  } else {
    if (errno != ENOENT) return DosErrorFromErrno(errno, true);
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  std::string temp = BesidePrefix(target, "/") + "XXXXXX";
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return DosErrorFromErrno(errno, true);
  ::fchmod(fd, mode);
  beside->handle = fd;
  beside->temp = std::move(temp);
  beside->target = std::move(target);
  return 0;
}

int Read(int handle, std::uint8_t* to, std::size_t size, std::size_t* got) {
  for (;;) {
    const ssize_t n = ::read(handle, to, size);
    if (n >= 0) {
      *got = static_cast<std::size_t>(n);
      return 0;
    }
    if (errno != EINTR) return DosErrorFromErrno(errno, false);
  }
}

int WriteAll(int handle, const std::uint8_t* bytes, std::size_t size) {
  int err = 0;
  return mivo::WriteAll(handle, bytes, size, err) ? 0 : DosErrorFromErrno(err, true);
}

int Sync(int handle) { return ::fsync(handle) == 0 ? 0 : DosErrorFromErrno(errno, true); }

int Close(int handle) {
  // After EINTR the descriptor is closed all the same (Linux).
  return ::close(handle) == 0 || errno == EINTR ? 0 : DosErrorFromErrno(errno, true);
}

int Rename(const std::string& from, const std::string& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) return DosErrorFromErrno(errno, true);
  const std::size_t slash = to.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : to.substr(0, slash + 1);
  const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);  // makes the rename itself durable; best effort
    ::close(dfd);
  }
  return 0;
}

void Remove(const std::string& path) { ::unlink(path.c_str()); }

}  // namespace file_handle

int SearchFirst(const CountedString& pattern, std::uint8_t attr, SearchRecord& rec) {
  rec.matches.clear();
  rec.next = 0;
  rec.name.clear();
  std::string text(pattern.view());
  std::replace(text.begin(), text.end(), '\\', '/');
  std::size_t slash = text.rfind('/');
  std::string dir_part = slash == std::string::npos ? "" : text.substr(0, slash + 1);
  std::string name_part = slash == std::string::npos ? text : text.substr(slash + 1);

  std::string dir = dir_part.empty() ? "" : HostPath(CountedString(dir_part));
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (d == nullptr) {
    return (errno == ENOENT || errno == ENOTDIR) ? kPathNotFound : DosErrorFromErrno(errno, false);
  }
  const int dfd = ::dirfd(d);
  bool wild = name_part.find_first_of("*?") != std::string::npos;
  std::vector<std::string> found;
  while (dirent* e = ::readdir(d)) {
    std::string_view entry(e->d_name);
    if (entry == "." || entry == "..") continue;
    if (entry[0] == '.' && !(attr & kAttrHidden)) continue;
    if (wild ? !DosWildMatch(name_part, entry) : !SameIgnoringCase(name_part, entry)) continue;
    bool regular = e->d_type == DT_REG;
    bool directory = e->d_type == DT_DIR;
    if (e->d_type == DT_UNKNOWN || e->d_type == DT_LNK) {
      struct stat st;
      if (::fstatat(dfd, e->d_name, &st, 0) != 0) continue;
      regular = S_ISREG(st.st_mode);
      directory = S_ISDIR(st.st_mode);
    }
    if (regular || (directory && (attr & kAttrDirectory))) found.emplace_back(entry);
  }
  ::closedir(d);
  return FirstMatch(rec, std::move(found), wild, name_part);
}

int EraseFile(const CountedString& name) {
  std::string path = HostPath(name);
  if (path.empty()) return kFileNotFound;
  struct stat st;
  if (::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return kAccessDenied;
  if (::unlink(path.c_str()) != 0) return DosErrorFromErrno(errno, true);
  return 0;
}

}  // namespace mivo
