/*
 * Matches a command line against a grammar's tables and words the refusals and the help from the
 * same rows. ParseCommandLine picks a form by the first word, then walks the words in order: those
 * starting with "--" go through ApplyOption to their row's apply, the others are collected as
 * operands. Needed options are checked after the walk, since they may stand anywhere. Because
 * apply writes into the program's settings at once, a refusal leaves the options before it
 * applied. UsageText reads the tables without calling apply.
 */
#include "cli/option_table.h"

#include <algorithm>

namespace mivo {
namespace {

constexpr std::size_t kHelpColumn = 25;
constexpr std::size_t kHelpWidth = 79;

bool IsOptionWord(std::string_view word) { return word.starts_with("--"); }

std::string SeeHelp(const CommandGrammar& grammar) {
  return " (see " + std::string(grammar.program) + " --help)";
}

// "a, b or c": the words a refusal lists.
std::string Alternatives(const std::vector<std::string>& words) {
  std::string text;
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (i > 0) text += i + 1 == words.size() ? " or " : ", ";
    text += words[i];
  }
  return text;
}

std::vector<std::string> SplitForms(const std::vector<OptionHelp>& help) {
  std::vector<std::string> forms;
  for (const OptionHelp& line : help)
    for (std::string_view word : FormWords(line.form)) forms.emplace_back(word);
  return forms;
}

// A row without its own wording lists its help forms, so "tty|none|PATH" is refused with "needs
// tty, none or PATH".
std::string Needs(const OptionRow& row) {
  return row.needs.empty() ? Alternatives(SplitForms(row.help)) : std::string(row.needs);
}

// The first words of the forms of mode, as a refusal or a heading names them.
std::string FormsOfMode(const CommandGrammar& grammar, unsigned mode) {
  std::vector<std::string> firsts;
  for (const CommandForm& form : grammar.forms)
    if (form.mode == mode && !form.first.empty()) firsts.emplace_back(form.first);
  return Alternatives(firsts);
}

std::string Synopsis(const CommandGrammar& grammar, const CommandForm& form) {
  std::string text(grammar.program);
  for (std::string_view word : {form.first, form.operands})
    if (!word.empty()) text += " " + std::string(word);
  return text;
}

// The pointer leads into grammar.options and holds only while that vector is unchanged. Callers
// also use it as the row's identity, to tell whether an option was already given.
const OptionRow* FindOption(const CommandGrammar& grammar, std::string_view name) {
  const auto row = std::find_if(grammar.options.begin(), grammar.options.end(),
                                [&](const OptionRow& r) { return r.name == name; });
  return row == grammar.options.end() ? nullptr : &*row;
}

// Cuts at the first '=', so a value may hold more of them. Without one, find gives npos and substr
// returns the whole word.
std::string_view OptionName(std::string_view word) { return word.substr(0, word.find('=')); }

// A word with "--" must equal a form's first word exactly; any other word, also the "" of an empty
// command line, takes the first form that has no "--". Only when that fails is the word looked up
// as an option, which selects a plain form sharing a mode bit with its row. Testing forms first
// lets a word such as "--help" choose its own form.
const CommandForm* ChooseForm(const CommandGrammar& grammar, std::string_view first) {
  for (const CommandForm& form : grammar.forms)
    if (IsOptionWord(first) ? form.first == first : !IsOptionWord(form.first)) return &form;
  if (const OptionRow* row = FindOption(grammar, OptionName(first)))
    for (const CommandForm& form : grammar.forms)
      if (form.first.empty() && (row->modes & form.mode) != 0) return &form;
  return nullptr;
}

std::optional<std::string> UnknownFirstWord(const CommandGrammar& grammar,
                                            const std::string& word) {
  std::vector<std::string> placeholders;
  std::vector<std::string> options;
  for (const CommandForm& form : grammar.forms) {
    // A program whose plain form takes no first word has only options there.
    if (form.first.empty()) return word + ": unknown option" + SeeHelp(grammar);
    (IsOptionWord(form.first) ? options : placeholders).emplace_back(form.first);
  }
  // The "--" words are folded into one last entry, so a placeholder DIR with two of them reads
  // "DIR or one of --render or --help".
  if (!options.empty()) placeholders.push_back("one of " + Alternatives(options));
  return word + ": unknown option; the first word is " + Alternatives(placeholders) +
         SeeHelp(grammar);
}

// The refusal of word, or nullopt once the row has taken it.
std::optional<std::string> ApplyOption(const CommandGrammar& grammar, const CommandForm& form,
                                       const std::string& word,
                                       std::vector<const OptionRow*>& given) {
  const std::size_t equals = word.find('=');
  const std::string_view name = OptionName(word);
  const bool has_value = equals != std::string::npos;
  const OptionRow* row = FindOption(grammar, name);
  if (row == nullptr) {
    // A form's own first word met later is a known word in the wrong place, and gets a different
    // message from a misspelt one.
    const bool a_form = std::any_of(grammar.forms.begin(), grammar.forms.end(),
                                    [&](const CommandForm& f) { return f.first == name; });
    return word + (a_form ? ": only as the first word" : ": unknown option") + SeeHelp(grammar);
  }
  if ((row->modes & form.mode) == 0)
    return word + ": not an option of " + FormsOfMode(grammar, form.mode) + SeeHelp(grammar);
  // Rows are compared, not text, so "--name" and "--name=x" count as the same option given twice.
  if (std::find(given.begin(), given.end(), row) != given.end())
    return word + ": " + std::string(name) + " is given twice; give it once";
  given.push_back(row);
  if (has_value && row->value == OptionValue::kNone)
    return word + ": " + std::string(name) + " takes no value";
  const std::string_view value = has_value ? std::string_view(word).substr(equals + 1) : "";
  // "--name=" with nothing after it is a value left empty, not left out.
  const bool empty_optional = has_value && value.empty() && row->value == OptionValue::kOptional;
  // The order matters: apply runs only once the value's presence fits the row, so a missing value
  // never reaches the settings. An empty value for a required one, "--name=", does reach apply,
  // which must judge it. For an optional value, "" in apply can only mean that it was left out.
  if ((!has_value && row->value == OptionValue::kRequired) || empty_optional ||
      !row->apply(value))
    return word + ": needs " + Needs(*row);
  return std::nullopt;
}

// left, then text from column on, wrapped at the help's width.
void AppendColumns(std::string& out, std::string_view left, std::size_t column,
                   std::string_view text) {
  out += left;
  std::size_t at = left.size();
  // A left part that already reaches the column gets a line of its own. This also keeps at below
  // column for the padding further down, where the unsigned subtraction would otherwise wrap
  // round.
  if (at >= column && !text.empty()) {
    out += '\n';
    at = 0;
  }
  bool line_start = true;
  while (!text.empty()) {
    const std::size_t blank = text.find(' ');
    const std::string_view word = text.substr(0, blank);
    text = blank == std::string_view::npos ? std::string_view() : text.substr(blank + 1);
    // The 1 is the blank before the word: with at 74, a four-letter word ends at 79 and stays, a
    // five-letter one moves down. A word that starts a line is not tested, so one wider than the
    // line is still written, whole.
    if (!line_start && at + 1 + word.size() > kHelpWidth) {
      out += '\n';
      at = 0;
      line_start = true;
    }
    if (line_start) {
      out.append(column - at, ' ');
      at = column;
    } else {
      out += ' ';
      ++at;
    }
    out += word;
    at += word.size();
    line_start = false;
  }
  out += '\n';
}

// With the form "N", a required value shows as "--name=N" and an optional one as "--name[=N]".
std::string OptionForm(const OptionRow& row, std::string_view form) {
  std::string shown(row.name);
  if (row.value == OptionValue::kNone || form.empty()) return shown;
  if (row.value == OptionValue::kOptional) return shown + "[=" + std::string(form) + "]";
  return shown + "=" + std::string(form);
}

}  // namespace

std::optional<std::string> ParseCommandLine(const CommandGrammar& grammar,
                                            const std::vector<std::string>& args,
                                            ParsedCommand& parsed) {
  const std::string first = args.empty() ? "" : args[0];
  const CommandForm* form = ChooseForm(grammar, first);
  if (form == nullptr) return UnknownFirstWord(grammar, first);
  // The result is filled in before the words are checked, so after a refusal it holds the chosen
  // form and perhaps some operands; use it only when nullopt is returned.
  parsed.mode = form->mode;
  parsed.form = form->first;
  parsed.operands.clear();
  const bool exact = form->operand_count >= 0;
  std::size_t least = form->operand_count == kSomeOperands ? 1 : 0;
  if (exact) least = static_cast<std::size_t>(form->operand_count);
  std::vector<const OptionRow*> given;
  // A first word starting with "--" is the form's, unless the form has none:
  // then it is one of its options.
  for (std::size_t i = IsOptionWord(form->first) ? 1 : 0; i < args.size(); ++i) {
    const std::string& word = args[i];
    if (!IsOptionWord(word)) {
      if (i > 0 && exact && parsed.operands.size() == least)
        return word + ": one word too many for " + Synopsis(grammar, *form);
      parsed.operands.push_back(word);
    } else if (auto refusal = ApplyOption(grammar, *form, word, given)) {
      return refusal;
    }
  }
  if (parsed.operands.size() < least) {
    const std::string synopsis = " (" + Synopsis(grammar, *form) + ")";
    // A plain form has no first word to name, so the message starts from its operands, as in "no
    // SOURCE... given".
    if (form->first.empty()) return "no " + std::string(form->operands) + " given" + synopsis;
    return std::string(form->first) + " needs " + std::string(form->operands) + synopsis;
  }
  // Only rows of the chosen form's mode are asked for, so a needed option does not stand in the
  // way of a form such as "--help". The message shows the first help form, as in "no --into=DIR
  // given".
  for (const OptionRow& row : grammar.options)
    if (row.needed && (row.modes & form->mode) != 0 &&
        std::find(given.begin(), given.end(), &row) == given.end())
      return "no " + OptionForm(row, row.help.empty() ? "" : row.help[0].form) + " given" +
             SeeHelp(grammar);
  return std::nullopt;
}

std::string UsageText(const CommandGrammar& grammar) {
  std::vector<std::string> lines;
  std::vector<unsigned> modes;  // those with options, in the forms' order
  std::size_t column = 0;
  // The first pass only collects the lines, because the help column depends on the longest of
  // them.
  for (const CommandForm& form : grammar.forms) {
    std::string line = Synopsis(grammar, form);
    if (std::any_of(grammar.options.begin(), grammar.options.end(),
                    [&](const OptionRow& row) { return (row.modes & form.mode) != 0; })) {
      line += " [options]";
      if (std::find(modes.begin(), modes.end(), form.mode) == modes.end())
        modes.push_back(form.mode);
    }
    // 9 is the 7 characters of "Usage: " or its indent plus a gap of two, so the help text starts
    // on the same line as its form.
    column = std::max(column, line.size() + 9);
    lines.push_back(std::move(line));
  }
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i)
    AppendColumns(out, (i == 0 ? "Usage: " : "       ") + lines[i], column,
                  grammar.forms[i].help);
  // Forms sharing a mode get one section between them, while an option that belongs to several
  // modes is printed under each.
  for (unsigned mode : modes) {
    const std::string forms = FormsOfMode(grammar, mode);
    out += forms.empty() ? "\nOptions:\n" : "\nOptions of " + forms + ":\n";
    for (const OptionRow& row : grammar.options) {
      if ((row.modes & mode) == 0) continue;
      for (const OptionHelp& help : row.help)
        AppendColumns(out, "  " + OptionForm(row, help.form), kHelpColumn, help.text);
    }
  }
  if (!grammar.epilogue.empty()) out += "\n" + std::string(grammar.epilogue);
  return out;
}

// The words are views into forms, so its text must outlive them. Empty text gives no words, and a
// bar at the very end adds none.
std::vector<std::string_view> FormWords(std::string_view forms) {
  std::vector<std::string_view> words;
  while (!forms.empty()) {
    const std::size_t bar = forms.find('|');
    words.push_back(forms.substr(0, bar));
    forms = bar == std::string_view::npos ? std::string_view() : forms.substr(bar + 1);
  }
  return words;
}

std::optional<std::uint32_t> DecimalValue(std::string_view digits, std::uint32_t max) {
  // Ten digits are at most 9999999999, which 64 bits hold, so the sum cannot overflow. 4294967296
  // is thus compared with max as it is instead of wrapping to 0 in 32 bits. Leading zeros count
  // towards the ten.
  if (digits.empty() || digits.size() > 10) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  if (value > max) return std::nullopt;
  return static_cast<std::uint32_t>(value);
}

}  // namespace mivo
