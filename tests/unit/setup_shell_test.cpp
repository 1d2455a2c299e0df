// setup's shell command runner: the tail it builds, the start failure
// message, the signal dispositions around the start, and the stand-in
// interpreter used when COMSPEC is unset.
#include "setup/shell.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "platform/host.h"
#include "support/fakes.h"
#include "support/temp_dir_fixtures.h"

namespace mivo {
namespace {

using testing::FakeConsole;

struct TailCase {
  std::string command;
  std::string tail;
};

class ShellTailTest : public ::testing::TestWithParam<TailCase> {};

TEST_P(ShellTailTest, PutsSlashCInFrontAndCutsAt255) {
  EXPECT_EQ(ShellTail(CountedString(GetParam().command)).str(), GetParam().tail);
}

// An empty command gives an empty tail without /C, while a single space counts as a command. In
// the last case the prefix takes 3 characters, so only 252 of the 255 x's fit into 255.
INSTANTIATE_TEST_SUITE_P(
    Commands, ShellTailTest,
    ::testing::Values(TailCase{"Del mivonews.lcl", "/C Del mivonews.lcl"}, TailCase{"", ""},
                      TailCase{" ", "/C  "},
                      TailCase{std::string(255, 'x'), "/C " + std::string(252, 'x')}));

// A host whose COMSPEC and program start the test chooses.
struct RecordingHost {
  explicit RecordingHost(std::string comspec_value = "", int result = 0)
      : comspec(std::move(comspec_value)), start_result(result) {}
  std::string comspec;
  // What the start returns: 0 when the program started, anything else a failure that
  // RunShellCommand reports.
  int start_result = 0;
  std::vector<std::string> asked_names;
  std::vector<std::pair<std::string, std::string>> started;  // program, tail
  // Called inside the start, before it returns, so a test can act as the running program; left
  // empty, it is skipped.
  std::function<void()> while_running;
  SavedSignals saved_signals;  // the platform's, as setup has it

  // The callbacks capture this, so the RecordingHost must stay in place for as long as the
  // ShellHost is used.
  ShellHost Host() {
    return ShellHost{[this](const CountedString& name) {
                       asked_names.push_back(name.str());
                       return CountedString(comspec);
                     },
                     [this](Console*, const CountedString& program, const CountedString& tail) {
                       started.emplace_back(program.str(), tail.str());
                       if (while_running) while_running();
                       return start_result;
                     },
                     [this] { saved_signals.Swap(); }};
  }
};

TEST(RunShellCommandTest, StartsComspecWithTheTailAndSaysNothingOnSuccess) {
  FakeConsole f;
  RecordingHost host("/bin/sh");
  f.console.MoveCursor(1, 3);
  RunShellCommand(f.console, "Del mivonews.lcl", host.Host());
  EXPECT_EQ(host.asked_names, std::vector<std::string>{"COMSPEC"});
  ASSERT_EQ(host.started.size(), 1u);
  EXPECT_EQ(host.started[0].first, "/bin/sh");
  EXPECT_EQ(host.started[0].second, "/C Del mivonews.lcl");
  EXPECT_EQ(f.console.CursorColumn(), 1);
  EXPECT_EQ(f.console.CursorRow(), 3);
  EXPECT_EQ(f.RowText(3), std::string(80, ' '));
}

// The message is the same for each code and holds only the last part of COMSPEC's path.
TEST(RunShellCommandTest, AFailedStartIsReportedOnceAtTheCursorInTheCurrentColours) {
  for (int code : {2, 5, 8, 11}) {
    FakeConsole f;
    RecordingHost host("C:\\NOWHERE\\COMMAND.COM", code);
    f.console.MoveCursor(4, 2);
    f.console.SetTextAttr(0x0E);
    RunShellCommand(f.console, "Del mivonews.lcl", host.Host());
    const std::string message = "Could not execute COMMAND.COM";
    // Column 4 is index 3 in the row text. The one extra character compared must be a blank, so
    // the message ends there.
    EXPECT_EQ(f.RowText(2).substr(3, message.size() + 1), message + " ") << code;
    EXPECT_EQ(f.AttrAt(4, 2), 0x0E);
    EXPECT_EQ(f.RowText(3), std::string(80, ' '));
    EXPECT_EQ(f.console.CursorColumn(), 1);
    EXPECT_EQ(f.console.CursorRow(), 3);
    EXPECT_EQ(f.display.refreshes, 1);  // the sysop gets to see it
  }
}

// A global, because a signal handler is a plain function and cannot capture a test's variable.
int g_term_signals = 0;
void CountTerm(int) { ++g_term_signals; }

TEST(RunShellCommandTest, PutsTheProgramsSignalDispositionsBackAfterTheStart) {
  for (int start_result : {0, 2}) {
    FakeConsole f;
    RecordingHost host("/bin/sh", start_result);
    // The start changes the disposition behind the runner's back.
    host.while_running = [] { std::signal(SIGTERM, SIG_IGN); };
    std::signal(SIGTERM, CountTerm);
    RunShellCommand(f.console, "Del x", host.Host());
    // Cleared just before the raise, so only this signal counts. raise returns after the handler
    // has run, so the count can be read at once; with SIG_IGN still in force it would stay 0.
    g_term_signals = 0;
    std::raise(SIGTERM);
    EXPECT_EQ(g_term_signals, 1) << start_result;
    std::signal(SIGTERM, SIG_DFL);
  }
}

// --- The stand-in interpreter, on real files ---

class BuiltInInterpreterTest : public testing::InTempDir {
 protected:
  // Runs one tail on a fresh console and returns the rows above the cursor, each ended by a
  // newline. Silence leaves the cursor in row 1 and gives an empty string; a message moves it to
  // row 2 and gives that one line.
  std::string Run(const std::string& tail) {
    f_ = std::make_unique<FakeConsole>();
    RunBuiltInInterpreter(f_->console, CountedString(tail));
    std::string out;
    for (int r = 1; r < f_->console.CursorRow(); ++r) {
      std::string row = f_->RowText(r);
      // For a blank row find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole row is
      // erased.
      row.erase(row.find_last_not_of(' ') + 1);
      out += row + "\n";
    }
    return out;
  }
  std::unique_ptr<FakeConsole> f_;
};

TEST_F(BuiltInInterpreterTest, DelAndEraseRemoveOneFileWhateverTheLetterCase) {
  Put("Mivonews.lcl", "old\r\n");
  Put("keep.txt", "k");
  EXPECT_EQ(Run("/C Del mivonews.lcl"), "");
  EXPECT_EQ(Names(), std::vector<std::string>{"keep.txt"});

  Put("B.TXT", "b");
  EXPECT_EQ(Run("/c erase b.txt"), "");
  EXPECT_EQ(Names(), std::vector<std::string>{"keep.txt"});

  std::filesystem::create_directory("Sub");
  Put("Sub/D.dat", "d");
  // The backslash separates directories, and the directory is found whatever its case, just as the
  // file is.
  EXPECT_EQ(Run("/C DEL SUB\\d.DAT"), "");
  EXPECT_TRUE(std::filesystem::is_empty("Sub"));
}

struct MessageCase {
  const char* tail;
  const char* output;
};

// WithParamInterface adds only the parameter: the fixture already has the ::testing::Test base
// that TestWithParam would bring in a second time.
class BuiltInMessagesTest : public BuiltInInterpreterTest,
                            public ::testing::WithParamInterface<MessageCase> {};

TEST_P(BuiltInMessagesTest, ReportsAsTheDosInterpreterDoes) {
  Put("keep.txt", "k");
  std::filesystem::create_directory("dir");
  EXPECT_EQ(Run(GetParam().tail), GetParam().output);
  // No tail may change the files: DEL with a second name deletes nothing, and COPY makes no x.
  EXPECT_EQ(Names(), (std::vector<std::string>{"dir", "keep.txt"}));
}

// *.txt finds nothing although keep.txt is there, so wildcards are not expanded. DELETE is not
// taken for DEL, and an empty tail prints nothing.
INSTANTIATE_TEST_SUITE_P(
    Tails, BuiltInMessagesTest,
    ::testing::Values(MessageCase{"/C Del mivonews.lcl", "File not found\n"},
                      MessageCase{"/C ERASE nothere\\x.txt", "File not found\n"},
                      MessageCase{"/C DEL *.txt", "File not found\n"},
                      MessageCase{"/C Del dir", "Access denied\n"},
                      MessageCase{"/C DEL", "Required parameter missing\n"},
                      MessageCase{"/C DEL keep.txt other", "Too many parameters\n"},
                      MessageCase{"/C COPY keep.txt x", "Bad command or file name\n"},
                      MessageCase{"/C DELETE keep.txt", "Bad command or file name\n"},
                      MessageCase{"/C", "Bad command or file name\n"},
                      MessageCase{"/K DEL keep.txt", "Bad command or file name\n"},
                      MessageCase{"", ""}));

TEST_F(BuiltInInterpreterTest, TakesThePlaceOfAnUnsetComspecAndCountsAsStarted) {
  Put("MIVONEWS.LCL", "old");
  FakeConsole f;
  RecordingHost host;  // COMSPEC empty
  RunShellCommand(f.console, "Del mivonews.lcl", host.Host());
  EXPECT_TRUE(host.started.empty());
  EXPECT_TRUE(Names().empty());
  EXPECT_EQ(f.RowText(1), std::string(80, ' '));

  // The file is gone now, so the same command has something to say. It lands in row 1, since the
  // silent first run did not move the cursor.
  RunShellCommand(f.console, "Del mivonews.lcl", host.Host());
  EXPECT_EQ(f.RowText(1).substr(0, 15), "File not found ");
  EXPECT_EQ(f.RowText(2), std::string(80, ' '));
}

}  // namespace
}  // namespace mivo
