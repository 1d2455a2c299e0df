#include "compose/compose_options.h"

#include <charconv>

namespace mivo::compose {
namespace {

struct Number {
  int ComposeOptions::*field;
  int least;
  int most;
};

struct OptionRow {
  std::string_view name;   // without the leading "--"
  std::string_view value;  // the value's name in the help, "" for a flag
  std::string ComposeOptions::*text = nullptr;
  Number number{};
  bool ComposeOptions::*flag = nullptr;
  std::string_view help;
};

const OptionRow kOptions[] = {
    {"into", "DIR", &ComposeOptions::into, {}, nullptr,
     "the door directory the pages MVO1.Ans, MVO2.Ans, ... are written into"},
    {"style", "FILE", &ComposeOptions::style, {}, nullptr,
     "colours, header text and banner (key = value lines)"},
    {"max-pages", "N", nullptr, {&ComposeOptions::max_pages, 1, 9999}, nullptr,
     "at most N pages (default 99); what does not fit is named"},
    {"max-items", "N", nullptr, {&ComposeOptions::max_items, 1, 10000}, nullptr,
     "at most N items of each feed, newest first (default 20)"},
    {"timeout", "SECONDS", nullptr, {&ComposeOptions::timeout_seconds, 1, 3600}, nullptr,
     "how long fetching a feed may take (default 15)"},
    {"help", "", nullptr, {}, &ComposeOptions::help, "show this text"},
};

bool SetNumber(const Number& number, std::string_view value, ComposeOptions& options) {
  int n = 0;
  const auto [end, problem] = std::from_chars(value.data(), value.data() + value.size(), n);
  if (problem != std::errc() || end != value.data() + value.size() || n < number.least ||
      n > number.most)
    return false;
  options.*number.field = n;
  return true;
}

}  // namespace

bool ParseComposeOptions(const std::vector<std::string>& words, ComposeOptions& options,
                         std::string* error) {
  const auto fail = [&](const std::string& what) {
    if (error) *error = what + " (try mivonews-compose --help)";
    return false;
  };
  bool options_end = false;
  for (const std::string& word : words) {
    if (options_end || !word.starts_with("--")) {
      options.sources.push_back(word);
      continue;
    }
    if (word == "--") {
      options_end = true;
      continue;
    }
    const std::string_view body = std::string_view(word).substr(2);
    const std::size_t equals = body.find('=');
    const std::string_view name = body.substr(0, equals);
    const OptionRow* row = nullptr;
    for (const OptionRow& r : kOptions)
      if (r.name == name) row = &r;
    if (row == nullptr) return fail("unknown option " + word);
    if (row->value.empty()) {
      if (equals != std::string_view::npos) return fail(word + ": --" + std::string(name) + " takes no value");
      options.*row->flag = true;
      continue;
    }
    if (equals == std::string_view::npos || equals + 1 == body.size())
      return fail("--" + std::string(name) + " needs a value: --" + std::string(name) + "=" +
                  std::string(row->value));
    const std::string_view value = body.substr(equals + 1);
    if (row->text != nullptr) {
      options.*row->text = std::string(value);
    } else if (!SetNumber(row->number, value, options)) {
      return fail(word + ": " + std::string(row->value) + " must be a whole number from " +
                  std::to_string(row->number.least) + " to " + std::to_string(row->number.most));
    }
  }
  if (options.help) return true;
  if (options.sources.empty()) return fail("no SOURCE given");
  if (options.into.empty()) return fail("--into=DIR is missing");
  return true;
}

std::string ComposeUsage() {
  std::string usage =
      "Usage: mivonews-compose SOURCE... --into=DIR [options]\n"
      "Lays out Markdown files (.md), text files and RSS or Atom feeds (files, or\n"
      "http:// and https:// URLs) as Mivo-News pages, each source from a new page,\n"
      "and writes them into DIR as MVO1.Ans, MVO2.Ans, ... in place of the old\n"
      "series; nothing else in DIR is touched.\n";
  for (const OptionRow& row : kOptions) {
    std::string left = "  --" + std::string(row.name);
    if (!row.value.empty()) left += "=" + std::string(row.value);
    left.resize(std::max<std::size_t>(left.size() + 2, 22), ' ');
    usage += left + std::string(row.help) + "\n";
  }
  usage += "Exit code 0 when the series is written, 1 when a source or DIR fails\n"
           "(the old series stays as it was), 2 for a bad command line.\n";
  return usage;
}

}  // namespace mivo::compose
