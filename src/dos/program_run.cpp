// Starting a child program and waiting for it, the way DOS's EXEC did: its
// limits and the sysop's terminal handed over, on either platform.
#include <cstdio>
#include <string>

#include "console/console.h"
#include "dos/dos.h"

namespace mivo {
namespace {

constexpr std::size_t kMaxProgramPath = 79;
constexpr std::size_t kMaxTail = 126;

}  // namespace

int RunProgram(Console* console, const CountedString& path, const CountedString& tail) {
  CountedString program = path;
  program.Truncate(kMaxProgramPath);
  CountedString args = tail;
  args.Truncate(kMaxTail);
  if (program.empty()) return kFileNotFound;
  const std::string host = HostPath(program);

  Display* display = console ? console->GetServices().display : nullptr;
  std::fflush(nullptr);
  if (display) display->Suspend();
  const int result = StartProgramAndWait(host, args.view());
  if (display) display->Resume();
  return result;
}

}  // namespace mivo
