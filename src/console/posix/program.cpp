// Ending the program: the clean-up hooks, the sysop's message line, run-time
// errors and the errno to DOS code map.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include "console/dos.h"
#include "console/posix/files_internal.h"

namespace mivo {
namespace {

std::vector<std::function<void()>>& EndHooks() {
  static std::vector<std::function<void()>> hooks;
  return hooks;
}

std::function<void(const std::string&)>& SysopWriter() {
  static std::function<void(const std::string&)> writer;
  return writer;
}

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

void AtProgramEnd(std::function<void()> cleanup) { EndHooks().push_back(std::move(cleanup)); }

void RunProgramEndHooks() {
  // Each hook leaves the list before it runs, so a hook that ends the program
  // again (a failed restore) cannot run itself or its predecessors twice.
  auto& hooks = EndHooks();
  while (!hooks.empty()) {
    std::function<void()> hook = std::move(hooks.back());
    hooks.pop_back();
    if (hook) hook();
  }
}

void SetSysopLineWriter(std::function<void(const std::string&)> writer) {
  SysopWriter() = std::move(writer);
}

void SysopLine(const std::string& line) {
  if (SysopWriter()) {
    SysopWriter()(line);
    return;
  }
  WriteAll(STDERR_FILENO, line + "\n");
}

void EndProgram(int exit_code) {
  RunProgramEndHooks();
  DiscardPendingReplacements();
  std::cout.flush();
  std::fflush(nullptr);
  ::_exit(exit_code);
}

void RunTimeError(int dos_code) {
  // The terminal must be back in its normal mode before the line is written.
  RunProgramEndHooks();
  char text[32];
  std::snprintf(text, sizeof text, "Runtime error %03d", dos_code & 0xFF);
  SysopLine(text);
  EndProgram(dos_code);
}

int DosErrorFromErrno(int err, bool writing) {
  switch (err) {
    case ENOENT: return kFileNotFound;
    case ENOTDIR: return kPathNotFound;
    case EMFILE:
    case ENFILE: return kTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS: return kAccessDenied;
    case EBADF: return kInvalidHandle;
    case ENOMEM: return kNotEnoughMemory;
    case ENOSPC:
    case EFBIG: return kDiskFull;
    default: return writing ? kDiskWriteFault : kDiskReadFault;
  }
}

}  // namespace mivo
