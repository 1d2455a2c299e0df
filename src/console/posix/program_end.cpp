#include "console/posix/program_end.h"

#include <unistd.h>

#include <cstdio>

#include "console/posix/write_all.h"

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

std::vector<std::string> ProgramArguments(int argc, char** argv) {
  return std::vector<std::string>(argv + 1, argv + argc);
}

}  // namespace mivo
