// A program's command line as tables: its forms (the first word and what
// follows it) and its options, each option once with its value's forms, the
// forms it belongs to, its help and what it does. Parsing, the usage errors
// and --help all come from these rows; a new option is one row.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace mivo {

enum class OptionValue : std::uint8_t {
  kNone,      // --name only
  kRequired,  // --name=VALUE
  kOptional,  // --name or --name=VALUE
};

// One line of an option's help: a form of its value (after "=") and what it
// means; one line may show several forms ("tty|none|PATH").
struct OptionHelp {
  std::string_view form;
  std::string_view text;
};

struct OptionRow {
  std::string_view name;  // "--link"
  OptionValue value = OptionValue::kNone;
  unsigned modes = 0;  // the forms' mode bits it belongs to
  std::vector<OptionHelp> help;
  // What the refusal says the value needs; empty: the help's forms.
  std::string_view needs;
  // The meaning: takes the value ("" without one) into the program's
  // settings; false when the value is none of its forms.
  std::function<bool(std::string_view value)> apply;
  // The command line must give it in each form it belongs to.
  bool needed = false;
};

// One form of the command line. A first word starting with "--" is written
// as such; any other first word ("DIR", "!", or "" for none) is a placeholder
// that every first word not starting with "--" takes, the first such form in
// the table. A form with no first word also takes a command line that starts
// with one of its options: its options and operands then come in any order.
struct CommandForm {
  std::string_view first;     // "--render", "DIR", "!"
  std::string_view operands;  // the words after it, for the usage: "FILE"
  // Exactly this many later words without "--"; kAnyOperands: any number,
  // kept for the program, which may ignore them; kSomeOperands: one or more.
  int operand_count = 0;
  unsigned mode = 0;  // the bit its options carry; forms may share one
  std::string_view help;
};

inline constexpr int kAnyOperands = -1;
inline constexpr int kSomeOperands = -2;

struct CommandGrammar {
  std::string_view program;  // for the usage and the lines pointing to --help
  std::vector<CommandForm> forms;
  std::vector<OptionRow> options;
  std::string_view epilogue;  // the usage's last lines
};

struct ParsedCommand {
  unsigned mode = 0;  // the chosen form's
  std::string_view form;
  // Words without "--": a placeholder form's first word, then the later ones.
  std::vector<std::string> operands;
};

// Applies every option of args to the grammar's settings. The line that
// refuses the command line (naming the word), or nullopt when it is good.
// An empty args takes the first placeholder form with no operands.
std::optional<std::string> ParseCommandLine(const CommandGrammar& grammar,
                                            const std::vector<std::string>& args,
                                            ParsedCommand& parsed);

// --help's text: the forms, then each mode's options, then the epilogue.
std::string UsageText(const CommandGrammar& grammar);

// A value of decimal digits only, at most max; nullopt otherwise.
std::optional<std::uint32_t> DecimalValue(std::string_view digits, std::uint32_t max);

// "a|b|c" as its words.
std::vector<std::string_view> FormWords(std::string_view forms);

// An option whose value is one of a few words, forms as "a|b|c", each word
// giving the value at its place in values.
template <typename T>
OptionRow ChoiceOption(std::string_view name, unsigned modes, std::string_view forms,
                       std::vector<T> values, std::string_view help, T& target) {
  return {name, OptionValue::kRequired, modes, {{forms, help}}, "",
          [words = FormWords(forms), values = std::move(values), &target](std::string_view v) {
            for (std::size_t i = 0; i < words.size() && i < values.size(); ++i) {
              if (words[i] == v) {
                target = values[i];
                return true;
              }
            }
            return false;
          }};
}

}  // namespace mivo
