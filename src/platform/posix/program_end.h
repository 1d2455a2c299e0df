// The program's real end on POSIX: sysop lines on standard error while no
// terminal takes them, and _exit once the clean-up has run. Made once, at the
// composition root, and handed to everything that can end the program.
#pragma once

#include <string>

#include "base/program_end.h"
#include "platform/host.h"

namespace mivo {

class PosixProgramEnd final : public ProgramEnd {
 protected:
  void WriteStandardError(const std::string& line) override;
  [[noreturn]] void Exit(int exit_code) override;
};

}  // namespace mivo
