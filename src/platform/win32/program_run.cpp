// RunProgram's start on Windows: CreateProcess with the tail as the child's
// command line.
#include <string>

#include "dos/dos.h"
#include "platform/host.h"
#include "platform/win32/win32.h"

namespace mivo {
namespace {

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

int StartProgramAndWait(const std::string& host_path, std::string_view tail) {
  // The child parses its own command line: its name, then the tail as typed.
  std::wstring line = L"\"" + Wide(host_path) + L"\"";
  if (!tail.empty()) line += L" " + Wide(tail);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  const BOOL started = CreateProcessW(Wide(host_path).c_str(), line.data(), nullptr, nullptr, FALSE,
                                      0, nullptr, nullptr, &startup, &process);
  const DWORD err = started ? 0 : GetLastError();
  if (started) {
    WaitForSingleObject(process.hProcess, INFINITE);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  }
  return started ? 0 : StartErrorCode(err);
}

}  // namespace mivo
