// Starting a child program and waiting for it, the way DOS's EXEC did:
// CreateProcess with the tail as the child's command line.
#include <cstdio>
#include <string>

#include "console/console.h"
#include "console/dos.h"
#include "console/host.h"
#include "console/win32/win32.h"

namespace mivo {
namespace {

constexpr std::size_t kMaxProgramPath = 79;
constexpr std::size_t kMaxTail = 126;

int StartErrorCode(DWORD err) {
  switch (err) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME: return kFileNotFound;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY: return kNotEnoughMemory;
    case ERROR_BAD_EXE_FORMAT:
    case ERROR_EXE_MACHINE_TYPE_MISMATCH: return kBadFormat;
    case ERROR_TOO_MANY_OPEN_FILES: return kTooManyOpenFiles;
    default: return kAccessDenied;
  }
}

}  // namespace

int RunProgram(Console* console, const CountedString& path, const CountedString& tail) {
  CountedString program = path;
  program.Truncate(kMaxProgramPath);
  CountedString args = tail;
  args.Truncate(kMaxTail);
  if (program.empty()) return kFileNotFound;
  const std::string host = HostPath(program);
  // The child parses its own command line: its name, then the tail as typed.
  std::wstring line = L"\"" + Wide(host) + L"\"";
  if (!args.empty()) line += L" " + Wide(std::string(args.view()));

  Display* display = console ? console->GetServices().display : nullptr;
  std::fflush(nullptr);
  if (display) display->Suspend();
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  const BOOL started = CreateProcessW(Wide(host).c_str(), line.data(), nullptr, nullptr, FALSE, 0,
                                      nullptr, nullptr, &startup, &process);
  const DWORD err = started ? 0 : GetLastError();
  if (started) {
    WaitForSingleObject(process.hProcess, INFINITE);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  }
  if (display) display->Resume();
  return started ? 0 : StartErrorCode(err);
}

}  // namespace mivo
