/*
 * Turns the command line into a DoorCommand and produces the usage text, both from the one table
 * that DoorGrammar builds. The table's rows carry setters that write straight into a DoorOptions
 * and return false for a value they do not accept. ParseDoorCommand runs the arguments through the
 * table, then takes over the mode and the words, and last refuses pairs of options that cannot go
 * together. DoorUsage builds the same table over a throwaway DoorOptions.
 */
#include "viewer/door_options.h"

#include "cli/option_table.h"

namespace mivo {
namespace {

using enum OptionValue;

// Shared by the options that take free text, such as --log=PATH. An empty value leaves out as it
// was. The text is copied because value is only a view of characters owned elsewhere.
bool NotEmpty(std::string_view value, std::optional<std::string>& out) {
  if (value.empty()) return false;
  out = std::string(value);
  return true;
}

// Every option once: its name, the forms of its value, the forms of the
// command line it belongs to, its help and what it does to o.
CommandGrammar DoorGrammar(DoorOptions& o) {
  // The setters hold o by reference, so the grammar must not be used after o is gone. The operand
  // counts matter to main: it reads words[0] for --render, and words[0] and words[1] for
  // --publish, relying on the 1 and 2 given here.
  return CommandGrammar{
      "mivonews",
      {
          {"DIR", "", kAnyOperands, kSessionMode,
           "a caller's session on the pages in DIR"},
          {"!", "", kAnyOperands, kSessionMode, "a local session in this directory"},
          {"--render", "FILE", 1, kRenderMode,
           "one page through the emulator"},
          {"--publish", "DIR OUTDIR", 2, kPublishMode,
           "the web edition of DIR in OUTDIR"},
          {"--help", "", kAnyOperands, kHelpMode, "this text"},
          {"--version", "", kAnyOperands, kVersionMode, "the program's name and version"},
      },
      {
          {"--link", kRequired, kSessionMode,
           {{"serial", "COM n of the door information file is /dev/ttyS<n-1> (default)"},
            {"serial:DEVICE", "DEVICE for whatever port the door information names"},
            {"stdio", "the caller is on standard input and output"},
            {"fd:N", "the caller is on the open descriptor N"},
            {"tcp:[HOST:]PORT",
             "connect to the BBS's TCP port (HOST 127.0.0.1 unless given; [::1]:PORT for "
             "IPv6), raw unless told to speak telnet"}},
           "",
           [&o](std::string_view v) {
             const std::optional<LinkOption> link = ParseLinkOption(v);
             if (link) o.link = *link;
             // The assignment is also the result. link_given is needed beside link because link
             // holds a value even when the option is absent, and the check against --listen must
             // tell a typed --link=serial from the default.
             return o.link_given = link.has_value();
           }},
          {"--local", kRequired, kSessionMode,
           {{"tty|none|PATH",
             "the sysop's screen: this terminal, headless, or the terminal device PATH "
             "(default: tty when standard input and output are terminals and the link is "
             "not stdio, else none)"}},
           "tty, none or a PATH",
           [&o](std::string_view v) { return NotEmpty(v, o.local); }},
          {"--speaker", kRequired, kSessionMode,
           {{"auto|none|beep|alsa|wav:FILE", "where ANSI music and tones go (default auto)"}},
           "",
           [&o](std::string_view v) {
             const std::optional<SpeakerOption> speaker = ParseSpeakerOption(v);
             if (speaker) o.speaker = *speaker;
             // Kept as typed for a failure that comes later: when the device cannot be opened,
             // RunDoor quotes this text, as in "--speaker=beep: " and the reason.
             o.speaker_value = std::string(v);
             return speaker.has_value();
           }},
          {"--dropfile", kRequired, kSessionMode,
           {{"PATH",
             "the drop file for this session (DOOR32.SYS, DOOR.SYS, CHAIN.TXT or DORINFO1.DEF "
             "by its name), or a node directory holding one; Mivonews.cfg is then not needed"}},
           "a PATH",
           [&o](std::string_view v) { return NotEmpty(v, o.dropfile); }},
          {"--node", kRequired, kSessionMode,
           {{"N",
             "the node number as the BBS passes it on the door's command line (WWIV %N, "
             "Synchronet %#, ENiGMA {node}); wins over the drop file's, for the status line and "
             "the log"}},
           "N, 1 to 65535",
           [&o](std::string_view v) {
             const std::optional<std::uint32_t> node = DecimalValue(v, 65535);
             // Zero needs its own test, being a number under the limit but outside the promised
             // range. The limit itself makes the cast below lossless, since 65535 is the largest
             // std::uint16_t.
             if (!node || *node == 0) return false;
             o.node = static_cast<std::uint16_t>(*node);
             return true;
           }},
          {"--idle", kRequired, kSessionMode,
           {{"SECONDS",
             "a remote session ends when no key has come for SECONDS (default 600; 0 never)"}},
           "SECONDS, 0 to 4000000",
           [&o](std::string_view v) {
             // Up to 46 days: the limit is counted in milliseconds.
             const std::optional<std::uint32_t> seconds = DecimalValue(v, 4000000);
             // The largest value, 4000000, makes 4000000000 milliseconds, still below the
             // 4294967296 at which 32 bits wrap. Unlike for --node, 0 is accepted and means no
             // limit.
             if (seconds) o.idle_seconds = *seconds;
             return seconds.has_value();
           }},
          {"--telnet", kOptional, kSessionMode,
           {{"on|off",
             "on (also with no value): the link speaks telnet and offers its options at the "
             "start (a plain TCP front, ser2net); off: never. Unless given: on for --listen; a "
             "DOOR32.SYS socket speaks telnet without offers, as the BBS negotiated, but raw "
             "where its line 4 starts with Synchronet; every other link raw"}},
           "",
           [&o](std::string_view v) {
             // The match is exact, so "ON" is refused; the empty value stands for a bare --telnet.
             if (v != "" && v != "on" && v != "off") return false;
             // Both "" and "on" give true here. Storing false for "off" still sets the optional,
             // which keeps a given off distinct from an absent option, where the link chooses.
             o.telnet = v != "off";
             return true;
           }},
          {"--listen", kRequired, kSessionMode,
           {{"[HOST:]PORT",
             "wait for one telnet caller on this TCP port (HOST 127.0.0.1 unless given; "
             "[::1]:PORT for IPv6; PORT 0 a free one), serve one session, exit"}},
           "[HOST:]PORT or [IPV6]:PORT",
           [&o](std::string_view v) {
             // Assigned before the test, so an address that does not parse leaves listen empty.
             o.listen = ParseTcpAddress(v);
             return o.listen.has_value();
           }},
          ChoiceOption("--charset", kSessionMode, "cp437|utf8|auto",
                       {Charset::kCp437, Charset::kUtf8, Charset::kAuto},
                       "what the caller's terminal reads: the PC's code page (default), UTF-8, "
                       "or asked of the terminal at the start",
                       o.charset),
          ChoiceOption("--terminal", kSessionMode, "bbs|plain",
                       {TerminalKind::kBbs, TerminalKind::kPlain},
                       "what draws the pages on the caller's side: a BBS terminal, which draws "
                       "as the PC's screen does and is sent every byte of them as it is, or an "
                       "ordinary terminal (xterm and the like), which is sent what makes it show "
                       "the sysop's screen (the line ends, tab stops and clears of the PC's "
                       "screen, AVATAR as ANSI, music only when told); unless given, plain when "
                       "the caller "
                       "reads UTF-8 and --avatar=pass is not given, bbs otherwise",
                       o.terminal),
          ChoiceOption("--avatar", kSessionMode, "pass|ansi",
                       {AvatarMode::kPass, AvatarMode::kAnsi},
                       "AVATAR commands in the pages go to the caller as they are (BBS terminals), "
                       "or as the ANSI that draws the same (terminals without AVATAR); unless "
                       "given, ansi for a plain terminal, pass otherwise; a plain terminal has "
                       "no AVATAR, so pass needs --terminal=bbs",
                       o.avatar),
          ChoiceOption("--music", kSessionMode, "pass|drop",
                       {MusicMode::kPass, MusicMode::kDrop},
                       "whether the ANSI music strings in the pages go to the caller (the "
                       "sysop's side plays them either way); unless given, drop where AVATAR "
                       "goes as ANSI (every plain terminal), pass otherwise",
                       o.music),
          {"--log", kRequired, kSessionMode,
           {{"PATH",
             "add one line to PATH for the session when it ends: time, node, caller, how it "
             "ended and the exit code"}},
           "a PATH",
           [&o](std::string_view v) { return NotEmpty(v, o.log); }},
          ChoiceOption("--format", kRenderMode, "cells|text|ansi|png|html",
                       {RenderFormat::kCells, RenderFormat::kText, RenderFormat::kAnsi,
                        RenderFormat::kPng, RenderFormat::kHtml},
                       "cells: a row of 80 CCAA tokens (character and attribute) for each line, "
                       "then the cursor (default); text and ansi: the rows in UTF-8, plain or in "
                       "colour; png: a 640 x 384 picture; html: a web page",
                       o.format),
          {"--output", kRequired, kRenderMode,
           {{"OUT", "write OUT (beside it, then renamed into place) instead of standard output"}},
           "a file name",
           [&o](std::string_view v) { return NotEmpty(v, o.output); }},
      },
      "Exit codes: 0 regular end, 1 caller hung up or no link, 2 bad command line,\n"
      "255 Ctrl-Break, other values a run-time error's code.\n",
  };
}

}  // namespace

std::optional<std::string> ParseDoorCommand(const std::vector<std::string>& args,
                                            DoorCommand& command) {
  ParsedCommand parsed;
  DoorOptions& o = command.options;
  // o is command.options itself, so the setters change the caller's object during this call. After
  // a refusal the options may already hold some new values, while mode and words are untouched.
  if (std::optional<std::string> refusal = ParseCommandLine(DoorGrammar(o), args, parsed))
    return refusal;
  command.mode = parsed.mode;
  command.words = std::move(parsed.operands);
  // A setter sees only its own value, so conflicts between two options are checked once the whole
  // line is read, whatever order they came in.
  if (o.listen && o.link_given) return "--listen= and --link= name two links; give one";
  // The defaults are kByCharset and kByTerminal, so only explicit choices match. With
  // --charset=utf8 --avatar=pass, terminal is still kByCharset and the line passes; adding
  // --terminal=plain gets it refused.
  if (o.terminal == TerminalKind::kPlain && o.avatar == AvatarMode::kPass)
    return "--avatar=pass: an ordinary terminal (--terminal=plain) has no AVATAR; give "
           "--terminal=bbs for a terminal that reads it";
  return std::nullopt;
}

std::string DoorUsage() {
  // The grammar's setters need a DoorOptions to refer to, even when only the help text is wanted;
  // this one lives until the text is built.
  DoorOptions unused;
  return UsageText(DoorGrammar(unused));
}

}  // namespace mivo
