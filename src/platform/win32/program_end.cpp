// The program's real end on Windows, and its command line.
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <iostream>

#include "dos/command_line.h"
#include "platform/host.h"
#include "platform/win32/win32.h"

namespace mivo {
namespace {

class Win32ProgramEnd final : public ProgramEnd {
 protected:
  void WriteStandardError(const std::string& line) override { WriteStandardErrorLine(line); }
  [[noreturn]] void Exit(int exit_code) override {
    std::cout.flush();
    std::fflush(nullptr);
    // No destructors: the clean-up has run, and an end can come from inside a wait.
    ExitProcess(static_cast<UINT>(exit_code));
  }
};

}  // namespace

void WriteStandardErrorLine(const std::string& line) {
  const std::string text = line + "\n";
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_ERROR_HANDLE), text.data(), static_cast<DWORD>(text.size()),
            &written, nullptr);
}

std::unique_ptr<ProgramEnd> MakeProgramEnd() { return std::make_unique<Win32ProgramEnd>(); }

// A Windows BBS hands over sockets and COM ports, never the door's own
// standard error.
void QuietStandardErrorOnLink(int) {}

// The words after the program's name in GetCommandLineW, in UTF-8. The program's
// name is taken as Windows does (quoted, or up to the first blank); the rest is
// split at blanks as DOS splits a command tail.
std::vector<std::string> ProgramArguments(int, char**) {
  // What the programs print are bytes, the same on every platform: no LF to CR LF.
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  const std::wstring line = GetCommandLineW();
  std::size_t i = 0;
  if (i < line.size() && line[i] == L'"') {
    const std::size_t close = line.find(L'"', 1);
    i = close == std::wstring::npos ? line.size() : close + 1;
  }
  while (i < line.size() && line[i] != L' ' && line[i] != L'\t') ++i;
  return SplitWords(Utf8(std::wstring_view(line).substr(i)));
}

}  // namespace mivo
