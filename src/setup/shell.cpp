/*
 * Runs one command line, either by starting the program that COMSPEC names or through a small
 * interpreter here that can only delete a file. ShellTail builds the "/C " tail once for both
 * ways, so the built-in interpreter parses the same text a real one would be given.
 */
#include "setup/shell.h"

#include <string>
#include <vector>

#include "base/ascii.h"
#include "dos/command_line.h"
#include "dos/dos.h"

namespace mivo {
namespace {

void Say(Console& console, const char* line) {
  console.Write(line);
  console.NewLine();
}

void EraseCommand(Console& console, const std::vector<std::string>& args) {
  if (args.empty()) return Say(console, "Required parameter missing");
  if (args.size() > 1) return Say(console, "Too many parameters");
  switch (EraseFile(CountedString(args[0]))) {
    case 0:
      return;
    case kAccessDenied:
      return Say(console, "Access denied");
    default:
      return Say(console, "File not found");
  }
}

}  // namespace

CountedString ShellTail(const CountedString& command) {
  if (command.empty()) return command;
  return CountedString("/C ") + command;
}

void RunBuiltInInterpreter(Console& console, const CountedString& tail) {
  std::vector<std::string> words = SplitWords(tail.view());
  // An empty tail would start an interactive session; ours has none.
  if (words.empty()) return;
  // The size test also protects words[1] and begin() + 2 below: a tail of "/C" alone is refused
  // here.
  if (words.size() < 2 || !SameIgnoringCase(words[0], "/C"))
    return Say(console, "Bad command or file name");
  const std::string& command = words[1];
  const std::vector<std::string> args(words.begin() + 2, words.end());
  if (SameIgnoringCase(command, "DEL") || SameIgnoringCase(command, "ERASE"))
    return EraseCommand(console, args);
  Say(console, "Bad command or file name");
}

void RunShellCommand(Console& console, const CountedString& command, const ShellHost& host) {
  const CountedString tail = ShellTail(command);
  host.swap_vectors();
  const CountedString program = host.env_value("COMSPEC");
  int error = 0;
  if (program.empty())
    RunBuiltInInterpreter(console, tail);
  else
    error = host.run_program(&console, program, tail);
  // The second exchange undoes the first, so the two calls must stay paired around both branches.
  host.swap_vectors();
  // error stays 0 after the built-in interpreter, which has already written its own messages.
  if (error != 0) Say(console, "Could not execute COMMAND.COM");
  // Running the interpreter was a wait; the sysop sees what it left.
  console.BeforeWait();
}

}  // namespace mivo
