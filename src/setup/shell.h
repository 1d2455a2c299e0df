// Running one command line through the command interpreter named by COMSPEC,
// or through our own small interpreter when COMSPEC is unset.
#pragma once

#include <functional>

#include "base/counted_string.h"
#include "console/console.h"

namespace mivo {

// Where the runner finds COMSPEC, how it starts a program, and how it sets
// the program's own signal dispositions aside meanwhile (DOS: the saved
// interrupt vectors; each call exchanges them with the saved ones). setup
// gives the platform's, tests their own.
struct ShellHost {
  std::function<CountedString(const CountedString&)> env_value;
  std::function<int(Console*, const CountedString&, const CountedString&)> run_program;
  std::function<void()> swap_vectors;
};

// "/C " and the command, cut at 255 bytes; empty for an empty command.
CountedString ShellTail(const CountedString& command);

// The stand-in interpreter: "/C DEL name" and "/C ERASE name" delete one file
// (names looked up as DOS does); any other command is refused. Its messages go
// to the console at the cursor.
void RunBuiltInInterpreter(Console& console, const CountedString& tail);

// Runs the command and waits. When the interpreter cannot be started,
// "Could not execute COMMAND.COM" and a new line appear at the cursor.
void RunShellCommand(Console& console, const CountedString& command, const ShellHost& host);

}  // namespace mivo
