#include "console/posix/program_end.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <iostream>

namespace mivo {
namespace {

void WriteAll(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

}  // namespace

void PosixProgramEnd::WriteStandardError(const std::string& line) {
  WriteAll(STDERR_FILENO, line + "\n");
}

void PosixProgramEnd::Exit(int exit_code) {
  std::cout.flush();
  std::fflush(nullptr);
  // No destructors and no atexit handlers: the clean-up has already run, and
  // an end can come from deep inside a wait or a write.
  ::_exit(exit_code);
}

}  // namespace mivo
