#include "base/program_end.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

namespace mivo {
namespace {

std::string RunTimeErrorLine(int dos_code) {
  char text[32];
  std::snprintf(text, sizeof text, "Runtime error %03d", dos_code & 0xFF);
  return text;
}

}  // namespace

void ProgramEnd::AtEnd(std::function<void()> cleanup) { cleanups_.push_back(std::move(cleanup)); }

void ProgramEnd::SetSysopLineWriter(std::function<void(const std::string&)> writer) {
  sysop_writer_ = std::move(writer);
}

void ProgramEnd::SysopLine(const std::string& line) {
  if (sysop_writer_) {
    sysop_writer_(line);
    return;
  }
  WriteStandardError(line);
}

void ProgramEnd::End(int exit_code, std::string_view sysop_line, std::string_view how) {
  exit_code_ = exit_code;
  if (!ending_) {
    how_ = !how.empty() ? std::string(how)
           : !sysop_line.empty() ? "error: " + std::string(sysop_line)
                                 : std::string();
  }
  ending_ = true;
  // Each clean-up leaves the list before it runs, so one that ends the
  // program again (a failed restore) cannot run itself or those before twice.
  while (!cleanups_.empty()) {
    std::function<void()> cleanup = std::move(cleanups_.back());
    cleanups_.pop_back();
    if (cleanup) cleanup();
  }
  // The terminal is back in its normal mode before the line is written.
  if (!sysop_line.empty()) SysopLine(std::string(sysop_line));
  Exit(exit_code);
  std::abort();  // an Exit that returns is a fault of its own
}

RunTimeError::RunTimeError(int dos_code)
    : std::runtime_error(RunTimeErrorLine(dos_code)), code_(dos_code) {}

void EndOnRunTimeError(ProgramEnd& end, const std::function<void()>& body) {
  try {
    body();
  } catch (const RunTimeError& error) {
    end.End(error.Code(), error.what());
  }
}

}  // namespace mivo
