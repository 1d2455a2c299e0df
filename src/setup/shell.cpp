#include "setup/shell.h"

#include <string>
#include <vector>

#include "console/dos.h"

namespace mivo {
namespace {

std::vector<std::string> Words(std::string_view text) {
  std::vector<std::string> words;
  std::string word;
  for (char c : text) {
    if (static_cast<unsigned char>(c) <= 0x20) {
      if (!word.empty()) words.push_back(std::move(word));
      word.clear();
    } else {
      word.push_back(c);
    }
  }
  if (!word.empty()) words.push_back(std::move(word));
  return words;
}

bool SameLetters(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto up = [](char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; };
    if (up(a[i]) != up(b[i])) return false;
  }
  return true;
}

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
  std::vector<std::string> words = Words(tail.view());
  // An empty tail would start an interactive session; ours has none.
  if (words.empty()) return;
  if (words.size() < 2 || !SameLetters(words[0], "/C"))
    return Say(console, "Bad command or file name");
  const std::string& command = words[1];
  const std::vector<std::string> args(words.begin() + 2, words.end());
  if (SameLetters(command, "DEL") || SameLetters(command, "ERASE"))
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
  host.swap_vectors();
  if (error != 0) Say(console, "Could not execute COMMAND.COM");
  // Running the interpreter was a wait; the sysop sees what it left.
  console.BeforeWait();
}

}  // namespace mivo
