// The one way out of a program: the clean-up that every way out runs
// (terminal restore, speaker off, the caller's last bytes), one line for the
// sysop, the exit code. The platform gives the real end (posix/program_end.h),
// tests a throwing one; code reaches it through Services.
#pragma once

#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace mivo {

class ProgramEnd {
 public:
  ProgramEnd() = default;
  ProgramEnd(const ProgramEnd&) = delete;
  ProgramEnd& operator=(const ProgramEnd&) = delete;
  virtual ~ProgramEnd() = default;

  // Clean-up for every way out; run newest first, each once.
  void AtEnd(std::function<void()> cleanup);
  // Where lines for the sysop go (the sysop's terminal takes them while it is
  // open); nullptr: standard error.
  void SetSysopLineWriter(std::function<void(const std::string&)> writer);
  void SysopLine(const std::string& line);

  // Runs the clean-up, gives the sysop sysop_line (none when empty) and ends
  // the program with exit_code. how: the end in a few words for a record of
  // it ("end of pages", "hang-up"); when empty, "error: " and sysop_line if
  // there is one. A clean-up that ends the program again runs only the
  // clean-up still left.
  [[noreturn]] void End(int exit_code, std::string_view sysop_line = {}, std::string_view how = {});
  // True once End has begun.
  bool Ending() const { return ending_; }
  // Once End has begun, for the clean-up: the exit code the program will
  // have, and how it ended (the first End's, if a clean-up that fails ends
  // the program again with a code of its own).
  int ExitCode() const { return exit_code_; }
  const std::string& How() const { return how_; }

 protected:
  // A sysop line while no writer is set.
  virtual void WriteStandardError(const std::string& line) = 0;
  // The program's last act, after the clean-up and the line.
  [[noreturn]] virtual void Exit(int exit_code) = 0;

 private:
  std::vector<std::function<void()>> cleanups_;
  std::function<void(const std::string&)> sysop_writer_;
  bool ending_ = false;
  int exit_code_ = 0;
  std::string how_;
};

// A run-time error of the DOS services: "Runtime error NNN" for the sysop and
// the code as exit code. The file services throw it; the program's main body
// ends with it (EndOnRunTimeError).
class RunTimeError : public std::runtime_error {
 public:
  explicit RunTimeError(int dos_code);
  int Code() const { return code_; }

 private:
  int code_;
};

// Runs a program's main body; a run-time error it raises ends the program
// through end.
void EndOnRunTimeError(ProgramEnd& end, const std::function<void()>& body);

}  // namespace mivo
