// Text files on Windows: a block is read through the buffer (files.cpp
// opens, fills, flushes and closes; POSIX reads a large block straight in).
#include "dos/dos.h"

namespace mivo {

std::size_t ReadTextBlock(TextFile& f, std::uint8_t* out, std::size_t max) {
  return ReadBufferedBlock(f, out, max);
}

}  // namespace mivo
