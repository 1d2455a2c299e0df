// setup's one pass: load or create MIVONEWS.CFG, show the form, edit the two
// fields, write MIVONEWS.CFG and MIVONEWS.LCL in the current directory.
#pragma once

#include "base/counted_string.h"
#include "console/console.h"
#include "setup/shell.h"

namespace mivo {

class SetupFlow {
 public:
  SetupFlow(Console& console, ShellHost shell) : console_(console), shell_(std::move(shell)) {}

  // The whole program up to its end; the caller ends with exit code 0. A
  // failed file operation is a run-time error (thrown); a half-written file
  // goes when the console's program end ends the program first.
  void Run();

  const CountedString& DoorInfoPath() const { return door_info_path_; }
  const CountedString& InstallDir() const { return install_dir_; }

 private:
  void LoadConfiguration();
  void DrawForm();
  void EditFields();
  void WriteConfiguration();
  void WriteLocalConfiguration();
  void ShowClosingMessages();

  Console& console_;
  ShellHost shell_;
  CountedString door_info_path_;
  CountedString install_dir_;
};

// Title line credit, after " Configuratie van Mivo-News" and three blanks.
inline constexpr const char* kAuthorCredit = "door het Mivo-News team";

}  // namespace mivo
