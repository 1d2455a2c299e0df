// Text files on Windows, the part that does not touch a handle: blocks read
// through the buffer (files.cpp opens, fills, flushes and closes).
#include <algorithm>
#include <cstring>

#include "console/dos.h"

namespace mivo {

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

}  // namespace mivo
