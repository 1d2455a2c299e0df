#include "platform/posix/program_end.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "platform/posix/write_all.h"

namespace mivo {

void PosixProgramEnd::WriteStandardError(const std::string& line) {
  WriteAll(STDERR_FILENO, line + "\n");
}

void PosixProgramEnd::Exit(int exit_code) {
  std::fflush(nullptr);
  // No destructors and no atexit handlers: the clean-up has already run, and
  // an end can come from deep inside a wait or a write.
  ::_exit(exit_code);
}

}  // namespace mivo

namespace mivo {

std::unique_ptr<ProgramEnd> MakeProgramEnd() { return std::make_unique<PosixProgramEnd>(); }

void QuietStandardErrorOnLink(int handle) {
  struct stat link = {};
  struct stat err = {};
  if (handle < 0 || ::fstat(handle, &link) != 0 || ::fstat(STDERR_FILENO, &err) != 0) return;
  if (link.st_dev != err.st_dev || link.st_ino != err.st_ino) return;
  const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (null < 0) return;
  ::dup2(null, STDERR_FILENO);
  ::close(null);
}

std::vector<std::string> ProgramArguments(int argc, char** argv) {
  return std::vector<std::string>(argv + 1, argv + argc);
}

}  // namespace mivo
