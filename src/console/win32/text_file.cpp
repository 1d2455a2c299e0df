// Text files and directory search on Windows, the parts that do not touch a
// handle: blocks and writes through the buffer (files.cpp opens,
// fills, flushes and closes), the errno map.
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "console/dos.h"

namespace mivo {
namespace {

constexpr int kFileNotOpen = 103;
constexpr int kNotOpenForOutput = 105;

[[noreturn]] void Fail(int dos_code) { throw RunTimeError(dos_code); }

}  // namespace

std::size_t ReadTextBlock(TextFile& f, std::uint8_t* out, std::size_t max) {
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
  if (f.handle_ < 0) Fail(kFileNotOpen);
  if (!f.writing_) Fail(kNotOpenForOutput);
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
