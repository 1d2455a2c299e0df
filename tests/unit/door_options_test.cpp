// mivonews's command line through its option table: what good words set, the
// line that refuses each bad one, and the help the table writes.
#include "viewer/door_options.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "cli/option_table.h"

namespace mivo {
namespace {

// Feeds command lines, split at white space, to ParseDoorCommand and compares either the settings
// it filled in or the one-line refusal it returned; no refusal means the line was taken. Described
// turns the filled command into a short text, so a single string comparison covers the mode, the
// words and the changed settings. The help text is read back as data, and its value words go
// through the same parser, which keeps the two in step. The last tests give ParseCommandLine small
// tables of their own, whose callbacks store the values in local variables.
std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> words;
  std::istringstream in(text);
  for (std::string word; in >> word;) words.push_back(word == "''" ? "" : word);
  return words;
}

// What a command sets, each setting that differs from its default.
std::string Described(const DoorCommand& c) {
  const DoorOptions& o = c.options;
  // A default-made set of options is the yardstick: a setting given its default value, such as
  // --charset=cp437, leaves no trace in the text.
  const DoorOptions d;
  std::ostringstream out;
  out << "mode " << c.mode << " words";
  for (const std::string& w : c.words) out << " [" << w << "]";
  // Device, descriptor and address are written with no space between them, whichever kind of link
  // was given. For fd:3 the device is empty, the descriptor 3 and the address text ":", which
  // gives "link 3 3:"; for serial:/dev/ttyUSB0 the unused descriptor is -1, which gives "link 1
  // /dev/ttyUSB0-1:".
  if (o.link_given)
    out << " link " << static_cast<int>(o.link.kind) << " " << o.link.device << o.link.fd
        << o.link.address.Text();
  if (o.local) out << " local " << *o.local;
  // The kind decides whether the speaker is shown, but the text as typed is what gets shown, so
  // wav:a.wav keeps its file name.
  if (o.speaker.kind != d.speaker.kind) out << " speaker " << o.speaker_value;
  if (o.dropfile) out << " dropfile " << *o.dropfile;
  if (o.node) out << " node " << *o.node;
  if (o.idle_seconds != d.idle_seconds) out << " idle " << o.idle_seconds;
  // The outer test asks whether the option was given and the inner one what it said, so
  // --telnet=off shows as "off" and not as nothing.
  if (o.telnet) out << " telnet " << (*o.telnet ? "on" : "off");
  if (o.listen) out << " listen " << o.listen->shown << " " << o.listen->port;
  if (o.charset != d.charset) out << " charset " << static_cast<int>(o.charset);
  if (o.terminal != d.terminal) out << " terminal " << static_cast<int>(o.terminal);
  if (o.avatar != d.avatar) out << " avatar " << static_cast<int>(o.avatar);
  if (o.log) out << " log " << *o.log;
  if (o.format != d.format) out << " format " << static_cast<int>(o.format);
  if (o.output) out << " output " << *o.output;
  return out.str();
}

TEST(DoorOptionsTest, GoodCommandLinesSetWhatTheyName) {
  // The modes are 1 for the door, 2 for --render, 4 for --publish, 8 for --help and 16 for
  // --version. An empty line is the door form without words. The limits are tried at both ends
  // where they are accepted: node 1 and 65535, idle 0 and 4000000, listen port 0 and 65535.
  const struct {
    const char* args;
    const char* described;
  } cases[] = {
      {"", "mode 1 words"},
      {"DIR", "mode 1 words [DIR]"},
      // Later words without "--" are kept for the door, which ignores them.
      {"! one --telnet two", "mode 1 words [!] [one] [two] telnet on"},
      {"DIR --telnet=on", "mode 1 words [DIR] telnet on"},
      {"DIR --telnet=off", "mode 1 words [DIR] telnet off"},
      {"DIR --link=fd:3 --local=none --speaker=wav:a.wav",
       "mode 1 words [DIR] link 3 3: local none speaker wav:a.wav"},
      {"DIR --link=serial:/dev/ttyUSB0", "mode 1 words [DIR] link 1 /dev/ttyUSB0-1:"},
      {"DIR --link=tcp:[::1]:2323 --telnet", "mode 1 words [DIR] link 4 -1[::1]:2323 telnet on"},
      {"DIR --idle=0 --dropfile=/n1 --log=x.log",
       "mode 1 words [DIR] dropfile /n1 idle 0 log x.log"},
      {"DIR --idle=4000000", "mode 1 words [DIR] idle 4000000"},
      {"DIR --node=1", "mode 1 words [DIR] node 1"},
      {"DIR --node=65535 --dropfile=/n1", "mode 1 words [DIR] dropfile /n1 node 65535"},
      {"DIR --listen=0", "mode 1 words [DIR] listen 127.0.0.1 0"},
      {"DIR --listen=[::1]:2323", "mode 1 words [DIR] listen [::1] 2323"},
      {"DIR --listen=host:65535", "mode 1 words [DIR] listen host 65535"},
      {"DIR --charset=utf8", "mode 1 words [DIR] charset 1"},
      {"DIR --charset=auto", "mode 1 words [DIR] charset 2"},
      {"DIR --charset=cp437", "mode 1 words [DIR]"},
      {"DIR --terminal=plain --charset=cp437", "mode 1 words [DIR] terminal 2"},
      {"DIR --terminal=bbs --avatar=pass", "mode 1 words [DIR] terminal 1 avatar 1"},
      {"DIR --terminal=plain --avatar=ansi", "mode 1 words [DIR] terminal 2 avatar 2"},
      {"DIR --avatar=pass --charset=utf8", "mode 1 words [DIR] charset 1 avatar 1"},
      {"--render p.ans", "mode 2 words [p.ans]"},
      {"--render --format=html p.ans --output=o.html", "mode 2 words [p.ans] format 4 output o.html"},
      {"--publish d out", "mode 4 words [d] [out]"},
      {"--help", "mode 8 words"},
      {"--version extra", "mode 16 words [extra]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    // A fresh command for each line, since settings left from the line before would show up in
    // Described.
    DoorCommand command;
    const std::optional<std::string> refusal = ParseDoorCommand(Words(c.args), command);
    // A refusal ends the whole test here, because the command it leaves behind is not worth
    // describing.
    ASSERT_EQ(refusal, std::nullopt);
    EXPECT_EQ(Described(command), c.described);
  }
}

TEST(DoorOptionsTest, EachBadCommandLineIsRefusedInOneLineNamingTheWord) {
  // The wording depends on where a word stands. A known option such as --link=fd:3 is still
  // unknown as the first word, because that place picks the form; after DIR, a word like --render
  // is told that it belongs first. The refusal repeats the word as typed and then adds a colon, so
  // "--listen=host:" appears with two. Numbers are tried one step outside their range, and
  // 99999999999, too large for 32 bits, must be refused and not wrapped into range.
  const struct {
    const char* args;
    const char* refusal;
  } cases[] = {
      // Unknown options, first and later.
      {"--bogus",
       "--bogus: unknown option; the first word is DIR, ! or one of --render, --publish, "
       "--help or --version (see mivonews --help)"},
      {"--link=fd:3",
       "--link=fd:3: unknown option; the first word is DIR, ! or one of --render, --publish, "
       "--help or --version (see mivonews --help)"},
      {"DIR --bogus", "--bogus: unknown option (see mivonews --help)"},
      {"DIR --Link=stdio", "--Link=stdio: unknown option (see mivonews --help)"},
      {"DIR -- x", "--: unknown option (see mivonews --help)"},
      {"DIR --render x", "--render: only as the first word (see mivonews --help)"},
      // An option of another form.
      {"DIR --format=png", "--format=png: not an option of DIR or ! (see mivonews --help)"},
      {"--render p --link=stdio", "--link=stdio: not an option of --render (see mivonews --help)"},
      {"--publish d o --output=x", "--output=x: not an option of --publish (see mivonews --help)"},
      // Twice.
      {"DIR --link=stdio --link=fd:3", "--link=fd:3: --link is given twice; give it once"},
      {"DIR --telnet --telnet=off", "--telnet=off: --telnet is given twice; give it once"},
      // The value's form.
      {"DIR --telnet=yes", "--telnet=yes: needs on or off"},
      {"DIR --telnet=", "--telnet=: needs on or off"},
      {"DIR --link", "--link: needs serial, serial:DEVICE, stdio, fd:N or tcp:[HOST:]PORT"},
      {"DIR --link=", "--link=: needs serial, serial:DEVICE, stdio, fd:N or tcp:[HOST:]PORT"},
      {"DIR --link=telnet", "--link=telnet: needs serial, serial:DEVICE, stdio, fd:N or tcp:[HOST:]PORT"},
      {"DIR --speaker=organ", "--speaker=organ: needs auto, none, beep, alsa or wav:FILE"},
      {"DIR --local=", "--local=: needs tty, none or a PATH"},
      {"DIR --log=", "--log=: needs a PATH"},
      {"DIR --dropfile=", "--dropfile=: needs a PATH"},
      {"DIR --idle=", "--idle=: needs SECONDS, 0 to 4000000"},
      {"DIR --idle=-1", "--idle=-1: needs SECONDS, 0 to 4000000"},
      {"DIR --idle=4000001", "--idle=4000001: needs SECONDS, 0 to 4000000"},
      {"DIR --idle=99999999999", "--idle=99999999999: needs SECONDS, 0 to 4000000"},
      {"DIR --node=0", "--node=0: needs N, 1 to 65535"},
      {"DIR --node=65536", "--node=65536: needs N, 1 to 65535"},
      {"DIR --node=", "--node=: needs N, 1 to 65535"},
      {"DIR --node=-3", "--node=-3: needs N, 1 to 65535"},
      {"DIR --node=%N", "--node=%N: needs N, 1 to 65535"},
      {"DIR --node", "--node: needs N, 1 to 65535"},
      {"DIR --charset=UTF-8", "--charset=UTF-8: needs cp437, utf8 or auto"},
      {"DIR --terminal=xterm", "--terminal=xterm: needs bbs or plain"},
      {"DIR --listen=70000", "--listen=70000: needs [HOST:]PORT or [IPV6]:PORT"},
      {"DIR --listen=host:", "--listen=host:: needs [HOST:]PORT or [IPV6]:PORT"},
      {"DIR --listen=[::1]0", "--listen=[::1]0: needs [HOST:]PORT or [IPV6]:PORT"},
      {"DIR --listen=:23", "--listen=:23: needs [HOST:]PORT or [IPV6]:PORT"},
      {"--render p --format=pdf", "--format=pdf: needs cells, text, ansi, png or html"},
      {"--render p --output=", "--output=: needs a file name"},
      // The forms' words.
      {"--render", "--render needs FILE (mivonews --render FILE)"},
      {"--render a b", "b: one word too many for mivonews --render FILE"},
      {"--publish d", "--publish needs DIR OUTDIR (mivonews --publish DIR OUTDIR)"},
      {"--publish d o more", "more: one word too many for mivonews --publish DIR OUTDIR"},
      // Across options.
      {"DIR --listen=0 --link=stdio", "--listen= and --link= name two links; give one"},
      {"DIR --link=tcp:23 --listen=0", "--listen= and --link= name two links; give one"},
      {"DIR --avatar=pass --terminal=plain",
       "--avatar=pass: an ordinary terminal (--terminal=plain) has no AVATAR; give "
       "--terminal=bbs for a terminal that reads it"},
      {"DIR --link=tcp:localhost", "--link=tcp:localhost: needs serial, serial:DEVICE, stdio, fd:N or tcp:[HOST:]PORT"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    DoorCommand command;
    // An empty optional never equals a text, so a bad line that is accepted fails here too.
    EXPECT_EQ(ParseDoorCommand(Words(c.args), command), c.refusal);
  }
}

TEST(DoorOptionsTest, TheFirstBadWordIsTheOneNamed) {
  DoorCommand command;
  // Words are judged from left to right. The form fd:97 is good, so the parser moves on, stops at
  // the speaker value and never reports --bogus.
  EXPECT_EQ(ParseDoorCommand(Words("DIR --link=fd:97 --speaker=organ --bogus"), command),
            "--speaker=organ: needs auto, none, beep, alsa or wav:FILE");
}

TEST(DoorOptionsTest, HelpShowsEveryFormOfEveryOptionWithinEightyColumns) {
  const std::string help = DoorUsage();
  // Most fragments begin with a line end and two blanks, which pins the option to the start of its
  // line. Explanations start at index 25: "  --link=serial" is 15 characters and is followed by 10
  // blanks. An option too long for that, such as --charset=cp437|utf8|auto, ends its line and is
  // looked for with the line end.
  for (const char* shown :
       {"Usage: mivonews DIR [options]", "       mivonews ! [options]",
        "mivonews --render FILE [options]", "mivonews --publish DIR OUTDIR", "mivonews --help",
        "mivonews --version", "\nOptions of DIR or !:\n", "\nOptions of --render:\n",
        "\n  --link=serial          COM n", "\n  --link=fd:N            the caller",
        "\n  --local=tty|none|PATH  the sysop's", "\n  --speaker=auto|none|beep|alsa|wav:FILE\n",
        "\n  --telnet[=on|off]      on (also", "\n  --listen=[HOST:]PORT   wait",
        "\n  --charset=cp437|utf8|auto\n", "\n  --format=cells|text|ansi|png|html\n",
        "\n  --output=OUT           write", "\nExit codes: 0 regular end"})
    EXPECT_NE(help.find(shown), std::string::npos) << shown;
  std::istringstream lines(help);
  for (std::string line; std::getline(lines, line);) {
    // The limit is 79 and not 80, so a full line leaves the last column of an 80-column screen
    // free.
    EXPECT_LE(line.size(), 79u) << line;
    EXPECT_FALSE(line.ends_with(' ')) << line;
  }
}

// Each value word the help shows (forms in capitals are placeholders) is one
// the parser takes, under the forms it is listed for.
TEST(DoorOptionsTest, EveryValueWordInTheHelpIsTaken) {
  std::istringstream lines(DoorUsage());
  // The words put before each option have to make a complete form that accepts it. They change at
  // the --render heading, so this relies on the help listing the door's options first.
  std::string before = "DIR";
  int words = 0;
  for (std::string line; std::getline(lines, line);) {
    if (line == "Options of --render:") before = "--render p";
    // Headings, usage lines and explanations that continue on a line of their own do not start
    // with two blanks and two dashes, so they are passed over.
    if (!line.starts_with("  --")) continue;
    // A value that may be left out is shown in brackets: --telnet[=on|off].
    std::string option = line.substr(2, line.find(' ', 2) - 2);
    // Dropping the brackets turns --telnet[=on|off] into --telnet=on|off, which the code below can
    // split like the others. In --listen=[HOST:]PORT it leaves HOST:PORT, which is skipped for its
    // capitals.
    std::erase(option, '[');
    std::erase(option, ']');
    const std::size_t equals = option.find('=');
    if (equals == std::string::npos) continue;
    std::istringstream forms(option.substr(equals + 1));
    for (std::string form; std::getline(forms, form, '|');) {
      // One capital letter is enough to make a form a placeholder: wav:FILE is skipped, while
      // auto, none, beep and alsa are tried.
      if (std::any_of(form.begin(), form.end(), [](char c) { return c >= 'A' && c <= 'Z'; }))
        continue;
      // A new command for each value keeps the trials apart; each line names its option once, as
      // in "DIR --speaker=beep".
      DoorCommand command;
      const std::string args = before + " " + option.substr(0, equals + 1) + form;
      EXPECT_EQ(ParseDoorCommand(Words(args), command), std::nullopt) << args;
      ++words;
    }
  }
  // --link 2, --local 2, --speaker 4, --telnet 2, --charset 3, --terminal 2, --avatar 2,
  // --music 2, --format 5
  EXPECT_EQ(words, 24);
}

// Another program's table: a value that may be left out, and a plain form
// that takes no first word.
TEST(OptionTableTest, AnOptionalValueAndAProgramWithoutAFirstWord) {
  std::string mode = "unset";
  // The callback holds a reference to mode, so mode is declared first and outlives the table.
  const CommandGrammar grammar{
      "prog",
      {{"", "", kAnyOperands, 1, "the program"}, {"--help", "", 0, 2, "this text"}},
      {{"--telnet", OptionValue::kOptional, 1, {{"on|off", "telnet or not"}}, "",
        [&](std::string_view v) {
          // A bare --telnet arrives as an empty value and counts as on. Returning false makes the
          // parser refuse the word, and mode is left as it was.
          if (v != "" && v != "on" && v != "off") return false;
          mode = v == "" ? "on" : std::string(v);
          return true;
        }}},
      "",
  };
  ParsedCommand parsed;
  // The plain form takes any number of operands, none included, so an empty command line is good
  // and still selects mode 1.
  EXPECT_EQ(ParseCommandLine(grammar, {}, parsed), std::nullopt);
  EXPECT_EQ(parsed.mode, 1u);
  EXPECT_EQ(ParseCommandLine(grammar, {"x", "--telnet"}, parsed), std::nullopt);
  EXPECT_EQ(mode, "on");
  EXPECT_EQ(ParseCommandLine(grammar, {"x", "--telnet=off"}, parsed), std::nullopt);
  EXPECT_EQ(mode, "off");
  // The table writes the choice as on|off and the refusal spells it "on or off".
  EXPECT_EQ(ParseCommandLine(grammar, {"x", "--telnet=of"}, parsed), "--telnet=of: needs on or off");
  EXPECT_EQ(ParseCommandLine(grammar, {"--bogus"}, parsed),
            "--bogus: unknown option (see prog --help)");
  EXPECT_EQ(ParseCommandLine(grammar, {"--help", "x"}, parsed),
            "x: one word too many for prog --help");
  // The whole text is compared, blanks included. The usage explanations line up at index 23, after
  // the longest form, "prog [options]"; the option's explanation starts at index 25, as in the
  // viewer's own help.
  EXPECT_EQ(UsageText(grammar),
            "Usage: prog [options]  the program\n"
            "       prog --help     this text\n"
            "\n"
            "Options:\n"
            "  --telnet[=on|off]      telnet or not\n");
}

// A form without a first word whose options may come first, one or more
// operands among them, and an option that must be given.
TEST(OptionTableTest, OptionsAmongTheOperandsOfAFormWithoutAFirstWord) {
  std::string out;
  bool quiet = false;
  CommandGrammar grammar{
      "prog",
      {{"", "FILE...", kSomeOperands, 1, "the files"}, {"--help", "", 0, 2, "this text"}},
      {{"--out", OptionValue::kRequired, 1, {{"PATH", "where"}}, "a PATH",
        [&](std::string_view v) {
          out = std::string(v);
          // An empty value is refused, which gives "--out=: needs a PATH". By then out has already
          // been overwritten, so a refused line can still change what a callback stores.
          return !v.empty();
        }},
       {"--quiet", OptionValue::kNone, 1, {{"", "say less"}}, "",
        [&](std::string_view) { return quiet = true; }}},
      "",
  };
  // From here on the form cannot do without --out. The flag is set after the table is built, which
  // is why this grammar is not const.
  grammar.options[0].needed = true;
  ParsedCommand parsed;
  EXPECT_EQ(ParseCommandLine(grammar, {"--out=o", "a", "--quiet", "b"}, parsed), std::nullopt);
  EXPECT_EQ(parsed.mode, 1u);
  EXPECT_EQ(parsed.operands, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(out, "o");
  EXPECT_TRUE(quiet);
  // The same parsed is used again and again. That operands holds just "a" afterwards shows that
  // each call starts it afresh and does not add to the a and b of the call before.
  EXPECT_EQ(ParseCommandLine(grammar, {"a", "--out=o"}, parsed), std::nullopt);
  EXPECT_EQ(parsed.operands, (std::vector<std::string>{"a"}));
  // The option is needed by the form that it belongs to, so --help passes without --out.
  EXPECT_EQ(ParseCommandLine(grammar, {"--help"}, parsed), std::nullopt);
  EXPECT_EQ(parsed.mode, 2u);
  // With nothing given, both the operand and --out are lacking, and the refusal names the operand.
  // A second --quiet is refused although earlier calls used it too, so the parser counts repeats
  // within one call. After an operand, --help no longer selects its form and is told to come
  // first.
  const struct {
    std::vector<std::string> args;
    const char* refusal;
  } cases[] = {
      {{}, "no FILE... given (prog FILE...)"},
      {{"--out=o"}, "no FILE... given (prog FILE...)"},
      {{"a", "--quiet"}, "no --out=PATH given (see prog --help)"},
      {{"--bogus", "a"}, "--bogus: unknown option (see prog --help)"},
      {{"--out=", "a"}, "--out=: needs a PATH"},
      {{"--quiet", "--out=o", "a", "--quiet"}, "--quiet: --quiet is given twice; give it once"},
      {{"--out=o", "a", "--help"}, "--help: only as the first word (see prog --help)"},
      {{"--help", "a"}, "a: one word too many for prog --help"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.refusal);
    EXPECT_EQ(ParseCommandLine(grammar, c.args, parsed), c.refusal);
  }
}

}  // namespace
}  // namespace mivo
