// What the DOS file services share on either platform: the lines of a text
// file, writes through its buffer, and the C library's error numbers as the
// DOS error codes a run-time error reports.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dos/dos.h"
#include "dos/text_lines.h"

namespace mivo {
namespace {

constexpr int kFileNotOpen = 103;
constexpr int kNotOpenForOutput = 105;

}  // namespace


int DosErrorFromErrno(int err, bool writing) {
  switch (err) {
    case ENOENT: return kFileNotFound;
    case ENOTDIR: return kPathNotFound;
    case EMFILE:
    case ENFILE: return kTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS: return kAccessDenied;
    case EBADF: return kInvalidHandle;
    case ENOMEM: return kNotEnoughMemory;
    case ENOSPC:
    case EFBIG: return kDiskFull;
    default: return writing ? kDiskWriteFault : kDiskReadFault;
  }
}

CountedString ReadLine(TextFile& f) {
  struct Bytes {
    TextFile& f;
    bool More() { return f.pos_ < f.len_ || FillBuffer(f); }
    std::uint8_t Peek() const { return f.buffer_[f.pos_]; }
    void Skip() { ++f.pos_; }
  } bytes{f};
  if (!f.past_start_ && f.pos_ == 0 && bytes.More())
    f.pos_ += ByteOrderMarkLength(
        std::string_view(reinterpret_cast<const char*>(f.buffer_.data()), f.len_));
  return ReadTextLine(bytes);
}

void StartText(TextFile& f, int handle, bool writing, std::size_t buffer) {
  f.handle_ = handle;
  f.writing_ = writing;
  f.at_eof_ = false;
  f.buffer_.resize(buffer);
  f.pos_ = f.len_ = f.out_len_ = 0;
  f.past_start_ = false;
  f.temp_path_.reset();
  f.final_path_.clear();
}

std::size_t ReadBufferedBlock(TextFile& f, std::uint8_t* out, std::size_t max) {
  if (f.pos_ >= f.len_ && !FillBuffer(f)) return 0;
  const std::uint8_t* from = f.buffer_.data() + f.pos_;
  std::size_t n = std::min(max, f.len_ - f.pos_);
  if (const void* eof = std::memchr(from, 0x1A, n))
    n = static_cast<std::size_t>(static_cast<const std::uint8_t*>(eof) - from);
  std::memcpy(out, from, n);
  f.pos_ += n;
  return n;
}

void WriteText(TextFile& f, std::string_view text) {
  if (f.handle_ < 0) throw RunTimeError(kFileNotOpen);
  if (!f.writing_) throw RunTimeError(kNotOpenForOutput);
  while (!text.empty()) {
    if (f.out_len_ == f.buffer_.size()) FlushWrites(f);
    std::size_t n = std::min(text.size(), f.buffer_.size() - f.out_len_);
    std::memcpy(f.buffer_.data() + f.out_len_, text.data(), n);
    f.out_len_ += n;
    text.remove_prefix(n);
  }
}

void WriteLineEnd(TextFile& f) { WriteText(f, std::string_view("\r\n", 2)); }

}  // namespace mivo
