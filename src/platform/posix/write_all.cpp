/*
 * Hands a whole buffer to write(), stepping past each partial count until nothing is left or an
 * error stops it.
 */
#include "platform/posix/write_all.h"

#include <unistd.h>

#include <cerrno>

namespace mivo {

bool WriteAll(int fd, const void* data, std::size_t size, int& err) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = ::write(fd, p, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      err = errno;
      return false;
    }
    // Taking nothing counts as failure, or the loop would never end.
    if (n == 0) {
      err = ENOSPC;
      return false;
    }
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace mivo
