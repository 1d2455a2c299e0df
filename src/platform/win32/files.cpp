// Text files and directory search with DOS semantics on Windows, where the
// file system already has DOS's separators and letter case: 1Ah end of
// text, Windows error codes as DOS codes.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "base/ascii.h"
#include "dos/dos.h"
#include "dos/wildcard.h"
#include "platform/win32/win32.h"

namespace mivo {
namespace {

constexpr std::size_t kBufferSize = 64 * 1024;
constexpr int kFileNotOpen = 103;
constexpr int kNotOpenForInput = 104;

[[noreturn]] void Fail(int dos_code) { throw RunTimeError(dos_code); }

bool WriteAllTo(HANDLE h, const std::uint8_t* p, std::size_t n, DWORD& err) {
  while (n > 0) {
    DWORD written = 0;
    const DWORD chunk = n > 0x40000000 ? 0x40000000 : static_cast<DWORD>(n);
    if (!WriteFile(h, p, chunk, &written, nullptr)) {
      err = GetLastError();
      return false;
    }
    if (written == 0) {
      err = ERROR_DISK_FULL;
      return false;
    }
    p += written;
    n -= written;
  }
  return true;
}

}  // namespace

// The pieces of TextFile the friends below share.
void DiscardTextFile(TextFile& f) {
  if (f.handle_ >= 0) CloseHandle(IntToHandle(f.handle_));
  f.handle_ = -1;
  if (f.temp_path_) {
    if (!f.temp_path_->empty()) DeleteFileW(Wide(*f.temp_path_).c_str());
    f.temp_path_->clear();
    f.temp_path_.reset();
  }
  f.writing_ = false;
  f.at_eof_ = false;
  f.pos_ = f.len_ = f.out_len_ = 0;
  f.past_start_ = false;
  f.final_path_.clear();
}

std::string HostPath(const CountedString& dos_path) { return std::string(dos_path.view()); }

TextFile::~TextFile() {
  if (handle_ < 0) return;
  if (writing_ && !temp_path_ && out_len_ > 0) {
    DWORD err = 0;
    WriteAllTo(IntToHandle(handle_), buffer_.data(), out_len_, err);
  }
  DiscardTextFile(*this);
}

bool FillBuffer(TextFile& f) {
  if (f.handle_ < 0) Fail(kFileNotOpen);
  if (f.writing_) Fail(kNotOpenForInput);
  if (f.at_eof_) return false;
  if (f.len_ > 0) f.past_start_ = true;
  DWORD n = 0;
  if (!ReadFile(IntToHandle(f.handle_), f.buffer_.data(), static_cast<DWORD>(f.buffer_.size()), &n,
                nullptr))
    Fail(DosErrorFromWindows(GetLastError(), false));
  f.pos_ = 0;
  f.len_ = n;
  if (n == 0) {
    f.at_eof_ = true;
    return false;
  }
  return true;
}

namespace {

HANDLE CreateForWriting(const std::string& path, DWORD disposition) {
  return CreateFileW(Wide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, disposition,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

int OpenText(TextFile& f, const CountedString& name) {
  if (f.IsOpen()) CloseText(f);
  const std::string path = HostPath(name);
  if (path.empty()) return kFileNotFound;
  // A directory fails here with "access denied", as on DOS.
  HANDLE h = CreateFileW(Wide(path).c_str(), GENERIC_READ,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return DosErrorFromWindows(GetLastError(), false);
  if (GetFileType(h) != FILE_TYPE_DISK) {  // NUL, CON, a pipe
    CloseHandle(h);
    return kAccessDenied;
  }
  StartText(f, HandleToInt(h), false, kBufferSize);
  return 0;
}

void CreateText(TextFile& f, const CountedString& name) {
  if (f.IsOpen()) CloseText(f);
  HANDLE h = CreateForWriting(HostPath(name), CREATE_ALWAYS);
  if (h == INVALID_HANDLE_VALUE) Fail(DosErrorFromWindows(GetLastError(), true));
  StartText(f, HandleToInt(h), true, kBufferSize);
}

void CreateTextReplacing(TextFile& f, const CountedString& name, ProgramEnd& end) {
  if (f.IsOpen()) CloseText(f);
  const std::string target = HostPath(name);
  const DWORD attributes = GetFileAttributesW(Wide(target).c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
    Fail(kAccessDenied);
  const std::size_t slash = target.find_last_of("\\/:");
  const std::string dir = slash == std::string::npos ? "" : target.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  // Hidden, and a dot name: the half-written file stays out of searches.
  std::string temp;
  HANDLE h = INVALID_HANDLE_VALUE;
  for (unsigned n = GetCurrentProcessId(); h == INVALID_HANDLE_VALUE; ++n) {
    temp = dir + "." + base.substr(0, 200) + "." + std::to_string(n % 1000000);
    h = CreateFileW(Wide(temp).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                    FILE_ATTRIBUTE_HIDDEN, nullptr);
    if (h == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS)
      Fail(DosErrorFromWindows(GetLastError(), true));
  }
  auto pending = std::make_shared<std::string>(temp);
  end.AtEnd([weak = std::weak_ptr<std::string>(pending)] {
    if (auto path = weak.lock(); path && !path->empty()) DeleteFileW(Wide(*path).c_str());
  });
  StartText(f, HandleToInt(h), true, kBufferSize);
  f.temp_path_ = std::move(pending);
  f.final_path_ = target;
}

void FlushWrites(TextFile& f) {
  if (f.out_len_ == 0) return;
  DWORD err = 0;
  const bool ok = WriteAllTo(IntToHandle(f.handle_), f.buffer_.data(), f.out_len_, err);
  f.out_len_ = 0;
  if (!ok) {
    DiscardTextFile(f);
    Fail(DosErrorFromWindows(err, true));
  }
}

void CloseText(TextFile& f) {
  if (f.handle_ < 0) return;
  if (!f.writing_) {
    DiscardTextFile(f);
    return;
  }
  FlushWrites(f);
  HANDLE h = IntToHandle(f.handle_);
  if (!f.temp_path_) {
    f.handle_ = -1;
    const bool ok = CloseHandle(h);
    const DWORD err = GetLastError();
    DiscardTextFile(f);
    if (!ok) Fail(DosErrorFromWindows(err, true));
    return;
  }
  // The new contents must be on disk before the name points at them.
  const bool flushed = FlushFileBuffers(h);
  DWORD err = GetLastError();
  f.handle_ = -1;
  CloseHandle(h);
  if (!flushed) {
    DiscardTextFile(f);
    Fail(DosErrorFromWindows(err, true));
  }
  SetFileAttributesW(Wide(*f.temp_path_).c_str(), FILE_ATTRIBUTE_NORMAL);
  if (!MoveFileExW(Wide(*f.temp_path_).c_str(), Wide(f.final_path_).c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    err = GetLastError();
    DiscardTextFile(f);
    Fail(DosErrorFromWindows(err, true));
  }
  f.temp_path_->clear();  // in place: nothing to remove any more
  f.temp_path_.reset();
  DiscardTextFile(f);
}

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
    const bool hidden = entry[0] == '.' || (data.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN);
    if (hidden && !(attr & kAttrHidden)) continue;
    if (wild ? !DosWildMatch(name_part, entry) : !SameIgnoringCase(name_part, entry)) continue;
    const bool directory = data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY;
    const bool device = data.dwFileAttributes & FILE_ATTRIBUTE_DEVICE;
    if (device) continue;
    if (!directory || (attr & kAttrDirectory)) found.push_back(entry);
  } while (FindNextFileW(find, &data));
  FindClose(find);
  return FirstMatch(rec, std::move(found), wild, name_part);
}

int EraseFile(const CountedString& name) {
  const std::string path = HostPath(name);
  if (path.empty()) return kFileNotFound;
  const DWORD attributes = GetFileAttributesW(Wide(path).c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
    return kAccessDenied;
  if (!DeleteFileW(Wide(path).c_str())) return DosErrorFromWindows(GetLastError(), true);
  return 0;
}

CountedString EnvValue(const CountedString& name) {
  std::string upper(name.view());
  if (upper.empty() || upper.find('=') != std::string::npos) return {};
  for (char& c : upper) c = AsciiUpper(c);
  const std::wstring wide = Wide(upper);
  const DWORD n = GetEnvironmentVariableW(wide.c_str(), nullptr, 0);
  if (n == 0) return {};
  std::wstring value(n, L'\0');
  const DWORD got = GetEnvironmentVariableW(wide.c_str(), value.data(), n);
  value.resize(got);
  return CountedString(Utf8(value));
}

}  // namespace mivo
