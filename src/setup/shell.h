// Running one command line through the command interpreter named by COMSPEC,
// or through our own small interpreter when COMSPEC is unset.
#pragma once

#include <functional>

#include "console/console.h"
#include "console/counted_string.h"

namespace mivo {

// Where the runner finds COMSPEC and how it starts a program; tests replace
// these, the program uses EnvValue and RunProgram.
struct ShellHost {
  std::function<CountedString(const CountedString&)> env_value;
  std::function<int(Console*, const CountedString&, const CountedString&)> run_program;
};
ShellHost DefaultShellHost();

// "/C " and the command, cut at 255 bytes; empty for an empty command.
CountedString ShellTail(const CountedString& command);

// The stand-in interpreter: "/C DEL name" and "/C ERASE name" delete one file
// (names looked up as DOS does); any other command is refused. Its messages go
// to the console at the cursor.
void RunBuiltInInterpreter(Console& console, const CountedString& tail);

// Exchanges the program's signal dispositions with the saved ones: the first
// call keeps them aside, the next puts them back.
void SwapSavedVectors();

// Runs the command and waits. When the interpreter cannot be started,
// "Could not execute COMMAND.COM" and a new line appear at the cursor.
void RunShellCommand(Console& console, const CountedString& command,
                     const ShellHost& host = DefaultShellHost());

}  // namespace mivo
