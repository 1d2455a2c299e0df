// mivonews: the door, its preview and its web edition (the command line's
// forms are in door_options.cpp); the real end, the platform and the
// start-up order.
#include <cstdio>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/program_end.h"
#include "console/console.h"
#include "doorlink/caller_session.h"
#include "doorlink/charset.h"
#include "doorlink/door_info_file.h"
#include "doorlink/telnet.h"
#include "dos/command_line.h"
#include "dos/host_files.h"
#include "emulator/emulator.h"
#include "emulator/render.h"
#include "emulator/screen_access.h"
#include "music/music.h"
#include "platform/host.h"
#include "viewer/door_options.h"
#include "viewer/publish.h"
#include "viewer/session_link.h"
#include "viewer/session_log.h"
#include "viewer/viewer.h"

namespace mivo {
namespace {

constexpr int kExitBadCommandLine = 2;
constexpr int kExitNoLink = 1;

// The host terminal shows UTF-8, so the title's sharp s is written as such.
constexpr const char* kVersion = "mivonews (Mivo-News v1.2\xC3\x9F" "2)\n";

// Writes by length and not up to a zero byte, so binary output such as a PNG picture passes
// through whole. The flush pushes the text out before the program goes on.
void Print(std::FILE* stream, const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stream);
  std::fflush(stream);
}

// Prints the message and returns the exit code, so a caller can report and leave in one return
// statement.
int BadCommandLine(const std::string& message) {
  Print(stderr, "mivonews: " + message + "\n");
  return kExitBadCommandLine;
}

int RenderCommand(const DoorCommand& command) {
  const std::string& file = command.words[0];
  const DoorOptions& options = command.options;
  std::string out;
  std::string error;
  bool rendered = false;
  try {
    rendered = RenderPage(file, options.format, out, &error);
  } catch (const std::runtime_error& e) {  // no picture (the PNG encoder failed)
    error = e.what();
  }
  if (!rendered) {
    Print(stderr, "mivonews: " + (error.empty() ? file + ": cannot be read" : error) + "\n");
    return 1;
  }
  if (!options.output) {
    Print(stdout, out);
    return 0;
  }
  if (!WriteFileReplacing(*options.output, out, &error)) {
    Print(stderr, "mivonews: " + error + "\n");
    return 1;
  }
  return 0;
}

int RunDoor(DoorCommand& command) {
  DoorOptions& options = command.options;

  const std::unique_ptr<ProgramEnd> real_end = MakeProgramEnd();
  ProgramEnd& end = *real_end;
  InstallSignalHandlers();

  // The drop file is read before anything else: what it names decides the link.
  std::optional<DoorInfo> drop_file;
  const CountedString node = options.node ? DecimalText(*options.node) : CountedString();

  // The session's line is written last of all, after the terminal is back,
  // so a line saying it could not be written reaches the sysop.
  const CallerSession* session = nullptr;  // once the door link exists
  if (options.log) {
    end.AtEnd([&end, &session, &drop_file, &node, path = *options.log] {
      SessionRecord record;
      record.when = IsoLocalTimeNow();
      // Before the door link exists, the drop file says who called.
      const DoorInfo* info = session != nullptr ? &session->Info()
                             : drop_file        ? &*drop_file
                                                : nullptr;
      DescribeCaller(info, record);
      if (!node.empty()) record.node = node;
      record.how = end.How();
      record.exit_code = end.ExitCode();
      std::string error;
      if (!AppendToFile(path, SessionLogLine(record), &error))
        end.SysopLine("mivonews: --log: " + error);
    });
  }

  std::string drop_error;
  if (options.dropfile) {
    EndOnRunTimeError(end, [&] { drop_file = ReadNamedDropFile(*options.dropfile, &drop_error); });
    if (!drop_file) end.End(kExitNoLink, drop_error);
  }

  // The caller's link is checked before anything is drawn; a serial device
  // is opened once the door information names a port.
  std::string error;
  SessionLink session_link =
      ChooseSessionLink(options, drop_file ? &*drop_file : nullptr, end, &error);
  if (!session_link.opener) end.End(kExitNoLink, error);
  QuietStandardErrorOnLink(session_link.handle);
  LinkOpener opener = WithTelnet(std::move(session_link.opener), session_link.telnet);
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
  CallerSession link(console, emulator, std::move(opener));
  session = &link;
  link.SetExplicitRemote(session_link.explicit_remote, session_link.explicit_stream);
  link.SetSysopAbsent(headless);
  link.SetTookCallerItself(session_link.took_caller);
  link.SetNode(node);
  link.SetIdleSeconds(options.idle_seconds);
  link.SetTerminal(options.terminal);
  link.SetAvatarMode(options.avatar);
  link.SetMusicMode(options.music);
  link.StartDoorLink();
  Viewer viewer(console, link, DoorSession::FromFirstWord(CommandLine(command.words).Param(1)));
  if (drop_file) viewer.UseDropFile(*drop_file, CountedString(*options.dropfile));
  EndOnRunTimeError(end, [&] { viewer.MainBody(); });
  return 0;  // not reached: the main body ends the program
}

}  // namespace
}  // namespace mivo

int main(int argc, char** argv) {
  using namespace mivo;
  DoorCommand command;
  if (std::optional<std::string> refusal = ParseDoorCommand(ProgramArguments(argc, argv), command))
    return BadCommandLine(*refusal);
  switch (command.mode) {
    case kHelpMode:
      Print(stdout, DoorUsage());
      return 0;
    case kVersionMode:
      Print(stdout, kVersion);
      return 0;
    case kRenderMode:
      return RenderCommand(command);
    case kPublishMode: {
      std::string message;
      int code = 1;
      try {
        code = PublishCommand(command.words[0], command.words[1], message);
      } catch (const std::runtime_error& e) {  // a failure with no message of its own
        message = e.what();
      }
      if (code != 0) Print(stderr, "mivonews: " + message + "\n");
      return code;
    }
    default:
      return RunDoor(command);
  }
}
