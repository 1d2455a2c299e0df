/*
 * Describes the composer's command line as a grammar and has the option table parse it or print
 * its help. The rows hold references into a ComposeOptions, so parsing stores option values there
 * directly; the help flag and the sources are copied over once the whole line is accepted. The
 * grammar is built anew for each call and must not outlive the options it was built on.
 */
#include "compose/compose_options.h"

#include <cstdint>
#include <optional>

#include "cli/option_table.h"

namespace mivo::compose {
namespace {

using enum OptionValue;

// Separate bits, as rows and forms are matched with a bitwise and.
enum ComposeMode : unsigned {
  kComposeMode = 1,
  kHelpMode = 2,
};

OptionRow TextOption(std::string_view name, std::string_view form, std::string_view help,
                     std::string_view needs, std::string& target) {
  // The target is set before the test, so "--style=" empties it and is then refused.
  return {name, kRequired, kComposeMode, {{form, help}}, needs, [&target](std::string_view v) {
            target = std::string(v);
            return !v.empty();
          }};
}

OptionRow NumberOption(std::string_view name, std::string_view form, std::string_view help,
                       std::string_view needs, int least, int most, int& target) {
  return {name,
          kRequired,
          kComposeMode,
          {{form, help}},
          needs,
          [least, most, &target](std::string_view v) {
            // DecimalValue checks the digits and the upper bound, the next line the lower one.
            // With 1 to 9999, "10000" gives nullopt and "0" fails against least; in both cases
            // target keeps its value.
            const std::optional<std::uint32_t> n =
                DecimalValue(v, static_cast<std::uint32_t>(most));
            if (!n || *n < static_cast<std::uint32_t>(least)) return false;
            target = static_cast<int>(*n);
            return true;
          }};
}

CommandGrammar ComposeGrammar(ComposeOptions& o) {
  OptionRow into = TextOption(
      "--into", "DIR", "the door directory the pages are written into (needed)", "a DIR", o.into);
  // TextOption leaves this false. The row carries only kComposeMode, so "--help" alone is accepted
  // without a directory.
  into.needed = true;
  // The plain form takes any first word without "--", and also a line that starts with one of its
  // options. "--help" must come first and stand alone: it takes no operands, and no option carries
  // its mode.
  return CommandGrammar{
      "mivonews-compose",
      {
          {"", "SOURCE...", kSomeOperands, kComposeMode, "the sources as the door's pages"},
          {"--help", "", 0, kHelpMode, "this text"},
      },
      {
          std::move(into),
          TextOption("--style", "FILE", "colours, header text and banner (key = value lines)",
                     "a FILE", o.style),
          NumberOption("--max-pages", "N",
                       "at most N pages (default 99); what did not fit is named", "N, 1 to 9999", 1,
                       9999, o.max_pages),
          NumberOption("--max-items", "N", "at most N items of each feed, the newest (default 20)",
                       "N, 1 to 10000", 1, 10000, o.max_items),
          NumberOption("--max-images", "N",
                       "at most N pictures in the sources' text, read or fetched (default 20)",
                       "N, 0 to 1000", 0, 1000, o.max_images),
          NumberOption("--timeout", "SECONDS",
                       "how long fetching a feed or picture may take (default 15)",
                       "SECONDS, 1 to 3600", 1, 3600, o.timeout_seconds),
      },
      "Lays out Markdown files (.md), text files, RSS or Atom feeds and pictures\n"
      "(PNG, JPEG, GIF, WebP; files, or http:// and https:// URLs) as Mivo-News\n"
      "pages, each source from a new page, and writes them into DIR as MVO1.Ans,\n"
      "MVO2.Ans, ... in place of the old series; nothing else in DIR is touched.\n"
      "Options may come before, between or after the sources.\n"
      "\n"
      "Exit codes: 0 the series is written, 1 a source or DIR failed (the old series\n"
      "stays whole), 2 bad command line.\n",
  };
}

}  // namespace

// On a refusal, options may already hold values from earlier words, while help and sources are
// untouched. error may be null when the caller does not want the message.
bool ParseComposeOptions(const std::vector<std::string>& words, ComposeOptions& options,
                         std::string* error) {
  ParsedCommand parsed;
  if (std::optional<std::string> refusal =
          ParseCommandLine(ComposeGrammar(options), words, parsed)) {
    if (error) *error = *refusal;
    return false;
  }
  options.help = parsed.mode == kHelpMode;
  options.sources = std::move(parsed.operands);
  return true;
}

std::string ComposeUsage() {
  // The rows need something to refer to, but the usage text never calls them, so this object is
  // not written to.
  ComposeOptions unused;
  return UsageText(ComposeGrammar(unused));
}

}  // namespace mivo::compose
