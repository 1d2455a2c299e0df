// mivonews: the door. `mivonews DIR [options]` or `mivonews ! [options]`;
// `mivonews --help`, `--version`, `--render FILE [--format=...]`.
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/command_line.h"
#include "console/console.h"
#include "console/options.h"
#include "console/posix/clock.h"
#include "console/posix/link_posix.h"
#include "console/posix/program_end.h"
#include "console/posix/signals.h"
#include "console/posix/speaker.h"
#include "console/posix/terminal.h"
#include "console/program_end.h"
#include "doorlink/door_link.h"
#include "emulator/emulator.h"
#include "emulator/render.h"
#include "emulator/screen_access.h"
#include "music/music.h"
#include "viewer/viewer.h"

namespace mivo {
namespace {

constexpr int kExitBadCommandLine = 2;
constexpr int kExitNoLink = 1;

constexpr const char* kUsage =
    "Usage: mivonews DIR [options]     a caller's session; DIR holds Mivonews.cfg and the pages\n"
    "       mivonews ! [options]       a local session from the current directory\n"
    "       mivonews --render FILE [--format=cells|text|ansi]\n"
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

int RenderCommand(const std::vector<std::string>& args) {
  std::optional<std::string> file;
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
      } else {
        return BadCommandLine(word + ": unknown format (cells, text or ansi)");
      }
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
  if (!RenderPage(*file, format, out, &error)) {
    Print(stderr, "mivonews: " + (error.empty() ? *file + ": cannot be read" : error) + "\n");
    return 1;
  }
  Print(stdout, out);
  return 0;
}

struct DoorOptions {
  LinkOption link;
  std::optional<std::string> local;
  SpeakerOption speaker;
  std::string speaker_value = "auto";  // as written, for the line that refuses it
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
    } else if (StartsWith(word, "--local=")) {
      options.local = word.substr(8);
      if (options.local->empty()) return BadCommandLine(word + ": needs tty, none or a PATH");
    } else if (StartsWith(word, "--speaker=")) {
      options.speaker_value = word.substr(10);
      const std::optional<SpeakerOption> speaker = ParseSpeakerOption(options.speaker_value);
      if (!speaker) return BadCommandLine(word + ": needs " + kSpeakerOptionForms);
      options.speaker = *speaker;
    } else {
      return BadCommandLine(word + ": unknown option (see mivonews --help)");
    }
  }
  return 0;
}

int RunDoor(const std::vector<std::string>& args) {
  DoorOptions options;
  if (int code = ParseDoorOptions(args, options); code != 0) return code;

  PosixProgramEnd end;
  InstallSignalHandlers();

  // The caller's link is checked before anything is drawn; a serial device
  // is opened once the door information names a port.
  std::string error;
  LinkOpener opener = MakeLinkOpener(options.link, end, &error);
  if (!opener) end.End(kExitNoLink, error);

  std::unique_ptr<Speaker> speaker = MakeSpeaker(options.speaker, end, &error);
  if (!speaker) return BadCommandLine("--speaker=" + options.speaker_value + ": " + error);

  LocalTerminal terminal;
  if (options.local) {
    terminal = OpenLocalTerminal(*options.local, end, &error);
    if (!terminal.display || !terminal.keyboard)
      return BadCommandLine("--local=" + *options.local + ": " + error);
  } else {
    // By default this terminal, when there is one (standard input and output
    // both terminals) and the caller is not on it; headless otherwise.
    if (options.link.kind != LinkOption::Kind::kStdio)
      terminal = OpenLocalTerminal("tty", end, &error);
    if (!terminal.display || !terminal.keyboard)
      terminal = OpenLocalTerminal("none", end, &error);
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
  link.StartDoorLink();
  Viewer viewer(console, link, DoorSession::FromFirstWord(CommandLine(options.words).Param(1)));
  EndOnRunTimeError(end, [&] { viewer.MainBody(); });
  return 0;  // not reached: the main body ends the program
}

}  // namespace
}  // namespace mivo

int main(int argc, char** argv) {
  using namespace mivo;
  std::vector<std::string> args(argv + 1, argv + argc);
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
    return BadCommandLine(first + ": unknown option; the first word is DIR, ! or one of --help, "
                                  "--version, --render (see mivonews --help)");
  }
  return RunDoor(args);
}
