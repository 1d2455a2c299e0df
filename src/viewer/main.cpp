// mivonews: the door. `mivonews DIR [options]` or `mivonews ! [options]`;
// `mivonews --help`, `--version`, `--render FILE [--format=...] [--output=OUT]`,
// `--publish DIR OUTDIR`.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "console/command_line.h"
#include "console/console.h"
#include "console/host_files.h"
#include "console/options.h"
#include "console/host.h"
#include "console/program_end.h"
#include "doorlink/door_info_file.h"
#include "doorlink/charset.h"
#include "doorlink/door_link.h"
#include "doorlink/telnet.h"
#include "emulator/emulator.h"
#include "emulator/render.h"
#include "emulator/screen_access.h"
#include "music/music.h"
#include "viewer/session_link.h"
#include "viewer/session_log.h"
#include "viewer/publish.h"
#include "viewer/viewer.h"

namespace mivo {
namespace {

constexpr int kExitBadCommandLine = 2;
constexpr int kExitNoLink = 1;

constexpr const char* kUsage =
    "Usage: mivonews DIR [options]     a caller's session; DIR holds Mivonews.cfg and the pages\n"
    "       mivonews ! [options]       a local session from the current directory\n"
    "       mivonews --render FILE [--format=cells|text|ansi|png|html] [--output=OUT]\n"
    "       mivonews --publish DIR OUTDIR   the web edition of DIR's pages in OUTDIR\n"
    "       mivonews --help | --version\n"
    "\n"
    "Options:\n"
    "  --link=serial          COM n of the door information file is /dev/ttyS<n-1> (default)\n"
    "  --link=serial:DEVICE   DEVICE for whatever port the door information names\n"
    "  --link=stdio           the caller is on standard input and output\n"
    "  --link=fd:N            the caller is on the open descriptor N\n"
    "  --local=tty|none|PATH  the sysop's screen: this terminal, headless, or the terminal\n"
    "                         device PATH (default: tty when standard input and output are\n"
    "                         terminals and the link is not stdio, else none)\n"
    "  --speaker=auto|none|beep|alsa|wav:FILE\n"
    "                         where ANSI music and tones go (default auto)\n"
    "  --dropfile=PATH        the drop file for this session (DOOR32.SYS, DOOR.SYS,\n"
    "                         CHAIN.TXT or DORINFO1.DEF by its name), or a node directory\n"
    "                         holding one; Mivonews.cfg is then not needed\n"
    "  --idle=SECONDS         a remote session ends when no key has come for SECONDS\n"
    "                         (default 600; 0 never)\n"
    "  --telnet               the link speaks telnet (a plain TCP front, ser2net)\n"
    "  --listen=[HOST:]PORT   wait for one telnet caller on this TCP port (HOST\n"
    "                         127.0.0.1 unless given; [::1]:PORT for IPv6; PORT 0 a\n"
    "                         free one), serve one session, exit\n"
    "  --charset=cp437|utf8|auto\n"
    "                         what the caller's terminal reads: the PC's code page\n"
    "                         (default), UTF-8, or asked of the terminal at the start\n"
    "  --log=PATH             add one line to PATH for the session when it ends: time,\n"
    "                         node, caller, how it ended and the exit code\n"
    "\n"
    "Exit codes: 0 regular end, 1 caller hung up or no link, 2 bad command line,\n"
    "255 Ctrl-Break, other values a run-time error's code.\n";

// The host terminal shows UTF-8, so the title's sharp s is written as such.
constexpr const char* kVersion = "mivonews (Mivo-News v1.2\xC3\x9F" "2)\n";

void Print(std::FILE* stream, const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stream);
  std::fflush(stream);
}

int BadCommandLine(const std::string& message) {
  Print(stderr, "mivonews: " + message + "\n");
  return kExitBadCommandLine;
}

bool StartsWith(std::string_view s, std::string_view prefix) {
  return s.substr(0, prefix.size()) == prefix;
}

bool AllDigits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

int RenderCommand(const std::vector<std::string>& args) {
  std::optional<std::string> file;
  std::optional<std::string> output;
  RenderFormat format = RenderFormat::kCells;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& word = args[i];
    if (StartsWith(word, "--format=")) {
      const std::string value = word.substr(9);
      if (value == "cells") {
        format = RenderFormat::kCells;
      } else if (value == "text") {
        format = RenderFormat::kText;
      } else if (value == "ansi") {
        format = RenderFormat::kAnsi;
      } else if (value == "png") {
        format = RenderFormat::kPng;
      } else if (value == "html") {
        format = RenderFormat::kHtml;
      } else {
        return BadCommandLine(word + ": unknown format (cells, text, ansi, png or html)");
      }
    } else if (StartsWith(word, "--output=")) {
      output = word.substr(9);
      if (output->empty()) return BadCommandLine(word + ": needs a file name");
    } else if (StartsWith(word, "--")) {
      return BadCommandLine(word + ": unknown option for --render");
    } else if (!file) {
      file = word;
    } else {
      return BadCommandLine(word + ": --render takes one file");
    }
  }
  if (!file) return BadCommandLine("--render needs a FILE");
  std::string out;
  std::string error;
  bool rendered = false;
  try {
    rendered = RenderPage(*file, format, out, &error);
  } catch (const std::runtime_error& e) {  // no picture (libpng missing)
    error = e.what();
  }
  if (!rendered) {
    Print(stderr, "mivonews: " + (error.empty() ? *file + ": cannot be read" : error) + "\n");
    return 1;
  }
  if (!output) {
    Print(stdout, out);
    return 0;
  }
  if (!WriteFileReplacing(*output, out, &error)) {
    Print(stderr, "mivonews: " + error + "\n");
    return 1;
  }
  return 0;
}

struct DoorOptions {
  LinkOption link;
  bool link_given = false;
  std::optional<std::string> local;
  SpeakerOption speaker;
  std::string speaker_value = "auto";  // as written, for the line that refuses it
  std::optional<std::string> dropfile;
  std::uint32_t idle_seconds = 600;
  bool telnet = false;
  std::optional<std::string> listen;
  Charset charset = Charset::kCp437;
  std::optional<std::string> log;
  std::vector<std::string> words;  // the command line the door sees
};

// Later words starting with "--" are options; others are kept as parameters
// (the door reads only the first). 0, or the exit code of a bad option.
int ParseDoorOptions(const std::vector<std::string>& args, DoorOptions& options) {
  if (!args.empty()) options.words.push_back(args[0]);
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& word = args[i];
    if (!StartsWith(word, "--")) {
      options.words.push_back(word);
    } else if (StartsWith(word, "--link=")) {
      const std::optional<LinkOption> link = ParseLinkOption(std::string_view(word).substr(7));
      if (!link) return BadCommandLine(word + ": malformed (" + kLinkOptionForms + ")");
      options.link = *link;
      options.link_given = true;
    } else if (StartsWith(word, "--local=")) {
      options.local = word.substr(8);
      if (options.local->empty()) return BadCommandLine(word + ": needs tty, none or a PATH");
    } else if (StartsWith(word, "--speaker=")) {
      options.speaker_value = word.substr(10);
      const std::optional<SpeakerOption> speaker = ParseSpeakerOption(options.speaker_value);
      if (!speaker) return BadCommandLine(word + ": needs " + kSpeakerOptionForms);
      options.speaker = *speaker;
    } else if (StartsWith(word, "--idle=")) {
      const std::string_view digits = std::string_view(word).substr(7);
      // Up to 46 days: the limit is counted in milliseconds.
      if (!AllDigits(digits) || digits.size() > 7 || std::stoul(std::string(digits)) > 4000000)
        return BadCommandLine(word + ": needs SECONDS, 0 to 4000000");
      options.idle_seconds = static_cast<std::uint32_t>(std::stoul(std::string(digits)));
    } else if (StartsWith(word, "--dropfile=")) {
      options.dropfile = word.substr(11);
      if (options.dropfile->empty()) return BadCommandLine(word + ": needs a PATH");
    } else if (word == "--telnet") {
      options.telnet = true;
    } else if (StartsWith(word, "--charset=")) {
      if (!ParseCharset(word.substr(10), options.charset))
        return BadCommandLine(word + ": needs cp437, utf8 or auto");
    } else if (StartsWith(word, "--log=")) {
      options.log = word.substr(6);
      if (options.log->empty()) return BadCommandLine(word + ": needs a PATH");
    } else if (StartsWith(word, "--listen=")) {
      options.listen = word.substr(9);
      if (!WellFormedListenAddress(*options.listen))
        return BadCommandLine(word + ": malformed ([HOST:]PORT, [IPV6]:PORT)");
    } else {
      return BadCommandLine(word + ": unknown option (see mivonews --help)");
    }
  }
  if (options.listen && options.link_given)
    return BadCommandLine("--listen= and --link= name two links; give one");
  return 0;
}

// The handle the caller is on where the door is given one (stdio's is
// standard output); -1 for a serial line.
int CallersHandle(const LinkOption& link, bool link_given, const std::optional<DoorInfo>& drop) {
  if (!link_given) return drop ? drop->Handle : -1;
  if (link.kind == LinkOption::Kind::kStdio) return 1;
  return link.kind == LinkOption::Kind::kDescriptor ? link.fd : -1;
}

int RunDoor(const std::vector<std::string>& args) {
  DoorOptions options;
  if (int code = ParseDoorOptions(args, options); code != 0) return code;

  const std::unique_ptr<ProgramEnd> real_end = MakeProgramEnd();
  ProgramEnd& end = *real_end;
  InstallSignalHandlers();

  // The session's line is written last of all, after the terminal is back,
  // so a line saying it could not be written reaches the sysop.
  const DoorLink* session = nullptr;  // once the door link exists
  if (options.log) {
    end.AtEnd([&end, &session, path = *options.log] {
      SessionRecord record;
      record.when = IsoLocalTimeNow();
      DescribeCaller(session != nullptr ? &session->Info() : nullptr, record);
      record.how = end.How();
      record.exit_code = end.ExitCode();
      std::string error;
      if (!AppendToFile(path, SessionLogLine(record), &error))
        end.SysopLine("mivonews: --log: " + error);
    });
  }

  // The drop file is read before anything else: what it names decides the link.
  std::optional<DoorInfo> drop_file;
  std::string drop_error;
  if (options.dropfile) {
    EndOnRunTimeError(end, [&] { drop_file = ReadNamedDropFile(*options.dropfile, &drop_error); });
    if (!drop_file) end.End(kExitNoLink, drop_error);
  }

  // The caller's link is checked before anything is drawn; a serial device
  // is opened once the door information names a port.
  std::string error;
  if (options.listen) {
    // The caller's socket is then the link, remote and in telnet.
    const int caller = AcceptOneCaller(*options.listen, end, &error);
    if (caller < 0) end.End(kExitNoLink, error);
    options.link = LinkOption{LinkOption::Kind::kDescriptor, "", caller};
    options.link_given = true;
    options.telnet = true;
  }
  SessionLink session_link = ChooseSessionLink(options.link, options.link_given,
                                               drop_file ? &*drop_file : nullptr, end, &error);
  if (!session_link.opener) end.End(kExitNoLink, error);
  QuietStandardErrorOnLink(CallersHandle(options.link, options.link_given, drop_file));
  LinkOpener opener = std::move(session_link.opener);
  if (options.telnet || session_link.telnet) opener = WithTelnet(std::move(opener));
  opener = WithCharset(std::move(opener), options.charset);

  std::unique_ptr<Speaker> speaker = MakeSpeaker(options.speaker, end, &error);
  if (!speaker) return BadCommandLine("--speaker=" + options.speaker_value + ": " + error);

  LocalTerminal terminal;
  bool headless = options.local == "none";
  if (options.local) {
    terminal = OpenLocalTerminal(*options.local, end, &error);
    if (!terminal.display || !terminal.keyboard)
      return BadCommandLine("--local=" + *options.local + ": " + error);
  } else {
    // By default this terminal, when there is one (standard input and output
    // both terminals) and the caller is not on it; headless otherwise.
    if (options.link.kind != LinkOption::Kind::kStdio)
      terminal = OpenLocalTerminal("tty", end, &error);
    if (!terminal.display || !terminal.keyboard) {
      terminal = OpenLocalTerminal("none", end, &error);
      headless = true;
    }
  }
  std::unique_ptr<Clock> clock = MakeSteadyClock(end);

  Console console(Services{terminal.display.get(), terminal.keyboard.get(), speaker.get(),
                           clock.get(), &end});
  ScreenAccess screen(console);
  // The caller's screen is 80 x 25 whatever the sysop's terminal measures.
  screen.DetectDisplay();
  MusicPlayer music(console);
  Emulator emulator(console, screen, &music);
  emulator.EmulatorReset();
  DoorLink link(console, emulator, std::move(opener));
  session = &link;
  link.SetExplicitRemote(session_link.explicit_remote, session_link.explicit_stream);
  link.SetSysopAbsent(headless);
  link.SetTookCallerItself(options.listen.has_value());
  link.SetIdleSeconds(options.idle_seconds);
  link.StartDoorLink();
  Viewer viewer(console, link, DoorSession::FromFirstWord(CommandLine(options.words).Param(1)));
  if (drop_file) viewer.UseDropFile(*drop_file, CountedString(*options.dropfile));
  EndOnRunTimeError(end, [&] { viewer.MainBody(); });
  return 0;  // not reached: the main body ends the program
}

}  // namespace
}  // namespace mivo

int main(int argc, char** argv) {
  using namespace mivo;
  std::vector<std::string> args = ProgramArguments(argc, argv);
  if (!args.empty() && StartsWith(args[0], "--")) {
    const std::string& first = args[0];
    if (first == "--help") {
      Print(stdout, kUsage);
      return 0;
    }
    if (first == "--version") {
      Print(stdout, kVersion);
      return 0;
    }
    if (first == "--render") return RenderCommand(args);
    if (first == "--publish") {
      std::string message;
      int code = 1;
      try {
        code = PublishCommand(args, message);
      } catch (const std::runtime_error& e) {  // no pictures (libpng missing)
        message = e.what();
      }
      if (code != 0) Print(stderr, "mivonews: " + message + "\n");
      return code;
    }
    return BadCommandLine(first + ": unknown option; the first word is DIR, ! or one of --help, "
                                  "--version, --render, --publish (see mivonews --help)");
  }
  return RunDoor(args);
}
