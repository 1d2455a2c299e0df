// mivonews-setup: the sysop's configuration form for the door. It takes no parameters;
// plain words on its command line are ignored, and "--help" shows how to use it.
#include <cstdio>
#include <optional>
#include <string>

#include "base/program_end.h"
#include "cli/option_table.h"
#include "console/console.h"
#include "dos/dos.h"
#include "platform/host.h"
#include "setup/setup_flow.h"
#include "setup/shell.h"

namespace {

// Each form in the grammar carries one of these values, and main compares command.mode with it to
// choose between help and the form.
enum SetupMode : unsigned { kFormMode = 1, kHelpMode = 2 };

const mivo::CommandGrammar kSetupGrammar{
    "mivonews-setup",
    {{"", "", mivo::kAnyOperands, kFormMode, "the form, writing MIVONEWS.CFG and MIVONEWS.LCL"},
     {"--help", "", mivo::kAnyOperands, kHelpMode, "this text"}},
    {},
    "Asks for the path of the BBS's door information file and for the directory\n"
    "where Mivo-News is installed, and writes MIVONEWS.CFG and MIVONEWS.LCL into\n"
    "the current directory. Run it at a terminal of at least 80 x 25.\n",
};

}  // namespace

int main(int argc, char** argv) {
  mivo::ParsedCommand command;
  // A value here is the text of a refusal. Nothing has been opened yet, so a plain return with
  // code 2 leaves nothing to undo.
  if (const std::optional<std::string> refusal =
          mivo::ParseCommandLine(kSetupGrammar, mivo::ProgramArguments(argc, argv), command)) {
    std::fprintf(stderr, "mivonews-setup: %s\n", refusal->c_str());
    return 2;
  }
  if (command.mode == kHelpMode) {
    std::fputs(mivo::UsageText(kSetupGrammar).c_str(), stdout);
    return 0;
  }

  // The program end comes first because the terminal, clock and speaker all take it; the terminal
  // registers the restoring of the sysop's screen on it.
  const std::unique_ptr<mivo::ProgramEnd> real_end = mivo::MakeProgramEnd();
  mivo::ProgramEnd& end = *real_end;
  mivo::InstallSignalHandlers();
  std::string error;
  mivo::LocalTerminal terminal = mivo::OpenLocalTerminal("tty", end, &error);
  if (!terminal.display || !terminal.keyboard) {
    std::fprintf(stderr, "mivonews-setup: needs a terminal on standard input and output: %s\n",
                 error.c_str());
    return 2;
  }
  std::unique_ptr<mivo::Clock> clock = mivo::MakeSteadyClock(end);
  // Setup makes no sound, but the console's services include a speaker, so a silent one is made.
  mivo::SpeakerOption silent;
  silent.kind = mivo::SpeakerOption::Kind::kNone;
  std::unique_ptr<mivo::Speaker> speaker = mivo::MakeSpeaker(silent, end, &error);
  // The terminal is already switched over by now, so a failure goes through the program end, which
  // puts the screen back, instead of a plain return.
  if (!speaker) end.End(2, "mivonews-setup: " + error);

  mivo::Console console(mivo::Services{terminal.display.get(), terminal.keyboard.get(),
                                       speaker.get(), clock.get(), &end});
  // The program's own signal dispositions while COMSPEC runs.
  mivo::SavedSignals saved_signals;
  // Swap is a toggle: it must be called once before the child program starts and once after it, or
  // the handlers stay off.
  const mivo::ShellHost shell{mivo::EnvValue, mivo::RunProgram, [&] { saved_signals.Swap(); }};
  mivo::EndOnRunTimeError(end, [&] { mivo::SetupFlow(console, shell).Run(); });
  // On Windows this exits without running the destructors of main's locals, so anything that must
  // be undone has to be registered on the end beforehand.
  end.End(0);
}
