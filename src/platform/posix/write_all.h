// A blocking write of every byte, again after EINTR.
#pragma once

#include <cstddef>
#include <string_view>

namespace mivo {

// false and err (ENOSPC for a write that takes nothing) when it stops short.
bool WriteAll(int fd, const void* data, std::size_t size, int& err);

// For lines on standard error, where a failure has nowhere to be told.
inline void WriteAll(int fd, std::string_view bytes) {
  int err = 0;
  WriteAll(fd, bytes.data(), bytes.size(), err);
}

}  // namespace mivo
