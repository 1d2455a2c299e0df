// Text files and directory search with DOS semantics on a POSIX file system:
// "\" separators, case-insensitive names, 1Ah end of text.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/ascii.h"
#include "dos/dos.h"
#include "platform/posix/write_all.h"
#include "dos/wildcard.h"

namespace mivo {
namespace {

constexpr std::size_t kBufferSize = 64 * 1024;  // writing
// Reading: configuration and drop files are a few lines, and blocks of text
// (pages) are read straight into the caller's block.
constexpr std::size_t kReadBufferSize = 4096;
constexpr int kFileNotOpen = 103;
constexpr int kNotOpenForInput = 104;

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

// Closes and removes a half-written replacement; the old file stays as it was.
void DropTemp(int& handle, std::shared_ptr<std::string>& temp) {
  if (handle >= 0) ::close(handle);
  handle = -1;
  if (temp) {
    ::unlink(temp->c_str());
    temp->clear();  // the program's end has nothing left to remove
    temp.reset();
  }
}

// The replacement has taken the old file's place: nothing to remove any more.
void KeepTemp(std::shared_ptr<std::string>& temp) {
  if (temp) temp->clear();
  temp.reset();
}

[[noreturn]] void Fail(int dos_code) { throw RunTimeError(dos_code); }

int WriteErrorCode(int err) {
  // A short write (full disk, file-size limit) is DOS's incomplete write.
  if (err == ENOSPC || err == EFBIG) return kDiskFull;
  return DosErrorFromErrno(err, true);
}

}  // namespace

void DiscardTextFile(TextFile& f) {
  if (f.temp_path_) {
    DropTemp(f.handle_, f.temp_path_);
  } else if (f.handle_ >= 0) {
    ::close(f.handle_);
  }
  f.handle_ = -1;
  f.writing_ = false;
  f.at_eof_ = false;
  f.pos_ = f.len_ = f.out_len_ = 0;
  f.past_start_ = false;
  std::vector<std::uint8_t>().swap(f.buffer_);  // a closed file keeps no memory
  f.final_path_.clear();
}

namespace {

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

TextFile::~TextFile() {
  if (handle_ < 0) return;
  if (writing_ && !temp_path_ && out_len_ > 0) {
    int err = 0;
    WriteAll(handle_, buffer_.data(), out_len_, err);
  }
  DiscardTextFile(*this);
}

namespace {

// One read() of up to size bytes into to; 0 at the end of the file.
std::size_t ReadSome(int handle, std::uint8_t* to, std::size_t size) {
  for (;;) {
    ssize_t n = ::read(handle, to, size);
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) Fail(DosErrorFromErrno(errno, false));
  }
}

}  // namespace

bool FillBuffer(TextFile& f) {
  if (f.handle_ < 0) Fail(kFileNotOpen);
  if (f.writing_) Fail(kNotOpenForInput);
  if (f.at_eof_) return false;
  if (f.len_ > 0) f.past_start_ = true;
  if (f.buffer_.size() < kReadBufferSize) f.buffer_.resize(kReadBufferSize);
  f.pos_ = 0;
  f.len_ = ReadSome(f.handle_, f.buffer_.data(), kReadBufferSize);
  if (f.len_ == 0) f.at_eof_ = true;
  return f.len_ != 0;
}

std::size_t ReadTextBlock(TextFile& f, std::uint8_t* out, std::size_t max) {
  if (f.pos_ >= f.len_ && max >= kReadBufferSize && f.handle_ >= 0 && !f.writing_ &&
      !f.at_eof_) {
    // Straight into out, no copy; what follows a 1Ah is kept back as unread.
    f.past_start_ = true;
    const std::size_t n = ReadSome(f.handle_, out, max);
    if (n == 0) {
      f.at_eof_ = true;
      return 0;
    }
    const void* eof = std::memchr(out, 0x1A, n);
    if (eof == nullptr) return n;
    const std::size_t text = static_cast<std::size_t>(static_cast<const std::uint8_t*>(eof) - out);
    f.buffer_.assign(out + text, out + n);
    f.pos_ = 0;
    f.len_ = n - text;
    return text;
  }
  return ReadBufferedBlock(f, out, max);
}

int OpenText(TextFile& f, const CountedString& name) {
  if (f.IsOpen()) CloseText(f);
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
    int err = errno;
    ::close(fd);
    return DosErrorFromErrno(err, false);
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    return kAccessDenied;
  }
  // O_NONBLOCK stays: it changes nothing for a regular file.
  f.handle_ = fd;
  f.writing_ = false;
  f.at_eof_ = false;
  f.buffer_.clear();  // made on the first buffered read
  f.pos_ = f.len_ = f.out_len_ = 0;
  f.past_start_ = false;
  return 0;
}

void CreateText(TextFile& f, const CountedString& name) {
  if (f.IsOpen()) CloseText(f);
  IgnoreFileSizeSignal();
  std::string path = HostPath(name);
  // Non-blocking so a FIFO with no reader fails instead of hanging.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NONBLOCK, 0666);
  if (fd < 0) Fail(DosErrorFromErrno(errno, true));
  int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  StartText(f, fd, true, kBufferSize);
}

void CreateTextReplacing(TextFile& f, const CountedString& name, ProgramEnd& end) {
  if (f.IsOpen()) CloseText(f);
  IgnoreFileSizeSignal();
  std::string target = HostPath(name);
  mode_t mode;
  struct stat st;
  if (::stat(target.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) Fail(kAccessDenied);
    if (!S_ISREG(st.st_mode)) {
      // A device or pipe cannot be replaced by renaming; write to it directly.
      CreateText(f, name);
      return;
    }
    // Replace what a symbolic link points to, not the link itself.
    if (char* real = ::realpath(target.c_str(), nullptr)) {
      target = real;
      std::free(real);
    }
    mode = st.st_mode & 07777;
  } else {
    if (errno != ENOENT) Fail(DosErrorFromErrno(errno, true));
    mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  std::size_t slash = target.rfind('/');
  std::string dir = slash == std::string::npos ? "" : target.substr(0, slash + 1);
  std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  // A dot name keeps the half-written file out of directory searches.
  std::string temp = dir + "." + base.substr(0, 200) + ".XXXXXX";
  int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) Fail(DosErrorFromErrno(errno, true));
  auto pending = std::make_shared<std::string>(temp);
  end.AtEnd([weak = std::weak_ptr<std::string>(pending)] {
    if (auto path = weak.lock(); path && !path->empty()) ::unlink(path->c_str());
  });
  ::fchmod(fd, mode);
  StartText(f, fd, true, kBufferSize);
  f.temp_path_ = std::move(pending);
  f.final_path_ = target;
}

void FlushWrites(TextFile& f) {
  if (f.out_len_ == 0) return;
  int err = 0;
  bool ok = WriteAll(f.handle_, f.buffer_.data(), f.out_len_, err);
  f.out_len_ = 0;
  if (!ok) {
    DiscardTextFile(f);
    Fail(WriteErrorCode(err));
  }
}

void CloseText(TextFile& f) {
  if (f.handle_ < 0) return;
  if (!f.writing_) {
    DiscardTextFile(f);
    return;
  }
  FlushWrites(f);
  if (!f.temp_path_) {
    int rc = ::close(f.handle_);
    int err = errno;
    f.handle_ = -1;
    DiscardTextFile(f);
    if (rc != 0 && err != EINTR) Fail(WriteErrorCode(err));
    return;
  }
  // The new contents must be on disk before the name points at them.
  if (::fsync(f.handle_) != 0) {
    int err = errno;
    DiscardTextFile(f);
    Fail(WriteErrorCode(err));
  }
  int rc = ::close(f.handle_);
  int err = errno;
  f.handle_ = -1;
  if (rc != 0 && err != EINTR) {
    DiscardTextFile(f);
    Fail(WriteErrorCode(err));
  }
  if (::rename(f.temp_path_->c_str(), f.final_path_.c_str()) != 0) {
    err = errno;
    DiscardTextFile(f);
    Fail(WriteErrorCode(err));
  }
  KeepTemp(f.temp_path_);
  std::size_t slash = f.final_path_.rfind('/');
  std::string dir = slash == std::string::npos ? "." : f.final_path_.substr(0, slash + 1);
  int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);  // makes the rename itself durable; best effort
    ::close(dfd);
  }
  DiscardTextFile(f);
}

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
