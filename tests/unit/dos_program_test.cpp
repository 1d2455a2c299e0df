// Command line, environment, program start and the ways out of the program.
#include <signal.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "console/console.h"
#include "dos/command_line.h"
#include "dos/dos.h"
#include "platform/posix/program_end.h"
#include "support/fakes.h"
#include "support/temp_dir_fixtures.h"

namespace mivo {
namespace {

using testing::DosTempDir;
using testing::EndOf;
using testing::ProgramEnded;
using testing::ThrowingProgramEnd;

// --- Command line and environment ---

TEST(DosCommandLine, WordsSplitAtControlBytesAndBlanks) {
  // The six arguments make seven words: the tab in "a\tb" and the byte 01h in "c\x01d" both split,
  // the empty argument yields no word, and E1h is kept, so words are numbered after splitting and
  // not by argument.
  const CommandLine line({"C:\\BBS\\NODE1", "a\tb", "", "--x", std::string("c\x01" "d"), "\xE1"});
  const std::vector<std::string> expected = {"C:\\BBS\\NODE1", "a", "b", "--x", "c", "d", "\xE1"};
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(line.Param(static_cast<int>(i + 1)), expected[i]) << i;
  }
  EXPECT_EQ(line.Param(static_cast<int>(expected.size() + 1)), "");
  EXPECT_EQ(line.Param(1000), "");
  EXPECT_EQ(line.Param(-1), "");
  EXPECT_EQ(line.Param(0), "");
  EXPECT_EQ(CommandLine({}).Param(1), "");
}

TEST(DosCommandLine, LongWordsAreCut) {
  EXPECT_EQ(CommandLine({std::string(300, 'p')}).Param(1), std::string(255, 'p'));
}

TEST(DosEnvironment, NameIsUpperCased) {
  setenv("MIVO_TEST_COMSPEC", "/bin/sh", 1);
  setenv("mivo_test_lower", "never found", 1);
  setenv("MIVO_TEST_LONG", std::string(300, 'v').c_str(), 1);
  EXPECT_EQ(EnvValue("MIVO_TEST_COMSPEC"), "/bin/sh");
  EXPECT_EQ(EnvValue("mivo_test_Comspec"), "/bin/sh");
  // This variable does exist in lower case, but the asked name is raised first, so the search is
  // for MIVO_TEST_LOWER, which is not set.
  EXPECT_EQ(EnvValue("mivo_test_lower"), "");
  EXPECT_EQ(EnvValue("MIVO_TEST_ABSENT"), "");
  EXPECT_EQ(EnvValue(""), "");
  // A name holding "=" must not match the start of the entry "MIVO_TEST_COMSPEC=/bin/sh"; a bare
  // prefix match would return part of the value.
  EXPECT_EQ(EnvValue("MIVO_TEST_COMSPEC=/bin"), "");
  EXPECT_EQ(EnvValue("MIVO_TEST_LONG"), std::string(255, 'v'));
}

// --- Errors and the end of the program ---

TEST(DosErrors, ErrnoMap) {
  struct Case {
    int err;
    int on_read;
    int on_write;
  };
  const Case cases[] = {
      {ENOENT, 2, 2},   {ENOTDIR, 3, 3}, {EMFILE, 4, 4},   {ENFILE, 4, 4},
      {EACCES, 5, 5},   {EPERM, 5, 5},   {EISDIR, 5, 5},   {EROFS, 5, 5},
      {EBADF, 6, 6},    {ENOMEM, 8, 8},  {ENOSPC, 101, 101}, {EFBIG, 101, 101},
      {EIO, 30, 29},    {EINVAL, 30, 29},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DosErrorFromErrno(c.err, false), c.on_read) << c.err;
    EXPECT_EQ(DosErrorFromErrno(c.err, true), c.on_write) << c.err;
  }
}

TEST(DosProgramEnd, HooksRunNewestFirstAndOnce) {
  ThrowingProgramEnd end;
  std::vector<int> order;
  end.AtEnd([&] { order.push_back(1); });
  end.AtEnd([&] { order.push_back(2); });
  end.AtEnd(nullptr);
  end.AtEnd([&] { order.push_back(3); });
  EXPECT_EQ(EndOf(end, [&] { end.End(0); }), (ProgramEnded{0, {}}));
  // The second End still ends with its code, but the hooks are used up: order stays 3, 2, 1 rather
  // than doubling to six entries.
  EXPECT_EQ(EndOf(end, [&] { end.End(0); }), (ProgramEnded{0, {}}));
  EXPECT_EQ(order, (std::vector<int>{3, 2, 1}));
}

TEST(DosProgramEnd, SysopLinesGoToTheChosenWriter) {
  ThrowingProgramEnd end;
  std::vector<std::string> lines;
  end.SetSysopLineWriter([&](const std::string& line) { lines.push_back(line); });
  end.SysopLine("one");
  end.SysopLine("");
  end.SetSysopLineWriter(nullptr);
  end.SysopLine("two");
  EXPECT_EQ(lines, (std::vector<std::string>{"one", ""}));
  EXPECT_EQ(end.lines, std::vector<std::string>{"two"});
}

TEST(DosProgramEnd, EndRunsHooksAndThenEnds) {
  ThrowingProgramEnd end;
  end.AtEnd([&] { end.SysopLine("first registered"); });
  end.AtEnd([&] { end.SysopLine("last registered"); });
  EXPECT_FALSE(end.Ending());
  EXPECT_EQ(EndOf(end, [&] { end.End(7); }),
            (ProgramEnded{7, {"last registered", "first registered"}}));
  EXPECT_TRUE(end.Ending());
}

TEST(DosProgramEnd, EndingAgainFromAHookRunsEachHookOnce) {
  ThrowingProgramEnd end;
  end.AtEnd([&] { end.SysopLine("speaker off"); });
  // Registered last, so it runs first. Its throw turns the exit code from 0 into 29, yet "speaker
  // off" is still written after it and "restore failed" appears once; the line for the error
  // follows the hooks' lines.
  end.AtEnd([&] {
    end.SysopLine("restore failed");
    throw RunTimeError(29);
  });
  EXPECT_EQ(EndOf(end, [&] { end.End(0); }),
            (ProgramEnded{29, {"restore failed", "speaker off", "Runtime error 029"}}));
}

TEST(DosProgramEnd, HowItEndedIsTheFirstEndsOwnOrItsLineAsAnError) {
  // The recorded reason is how when that is given, even if there is a line as well. Without it, a
  // line becomes "error: " plus the line, and with neither, as for code 255 here, it stays empty.
  const struct {
    int code;
    const char* line;
    const char* how;
    const char* recorded;
  } cases[] = {
      {0, "", "end of pages", "end of pages"},
      {0, "No key for 5 seconds: goodbye.", "idle", "idle"},
      {1, "Link to the caller (fd:3): write failed: I/O error", "",
       "error: Link to the caller (fd:3): write failed: I/O error"},
      {255, "", "", ""},
  };
  for (const auto& c : cases) {
    ThrowingProgramEnd end;
    // -1 and "unset" match no case, so a hook that never ran can't pass for one that saw 0 or an
    // empty reason.
    int code_seen = -1;
    std::string how_seen = "unset";
    end.AtEnd([&] {
      code_seen = end.ExitCode();
      how_seen = end.How();
    });
    EndOf(end, [&] { end.End(c.code, c.line, c.how); });
    EXPECT_EQ(code_seen, c.code) << c.recorded;
    EXPECT_EQ(how_seen, c.recorded);
  }

  // A clean-up that fails ends the program with its own code, but the
  // session ended as the first End said.
  ThrowingProgramEnd end;
  int code_seen = -1;
  std::string how_seen;
  // Registered before the failing hook, so it runs after it and sees the new code 29 next to the
  // reason of the first End.
  end.AtEnd([&] {
    code_seen = end.ExitCode();
    how_seen = end.How();
  });
  end.AtEnd([] { throw RunTimeError(29); });
  EXPECT_EQ(EndOf(end, [&] { end.End(1, "Caller hung up", "hang-up"); }),
            (ProgramEnded{29, {"Runtime error 029"}}));
  EXPECT_EQ(code_seen, 29);
  EXPECT_EQ(how_seen, "hang-up");
}

TEST(DosProgramEnd, RunTimeErrorCodeHasThreeDigits) {
  for (const auto& [code, line] : {std::pair{2, "Runtime error 002"}, {101, "Runtime error 101"},
                                   {30, "Runtime error 030"}}) {
    ThrowingProgramEnd end;
    // code is copied under its own name because a structured binding can't be captured plainly
    // before C++20; line is used outside the lambda and needs no capture.
    EXPECT_EQ(EndOf(end, [code = code] { throw RunTimeError(code); }),
              (ProgramEnded{code, {line}}));
  }
}

TEST(DosProgramEnd, LineGoesToTheSysopWriter) {
  ThrowingProgramEnd end;
  std::vector<std::string> written;
  // Replaced by the next statement before a line is written, so its angle brackets must not show
  // up in the result: writers take over from one another and do not stack.
  end.SetSysopLineWriter([&](const std::string& line) { end.SysopLine("<" + line + ">"); });
  end.SetSysopLineWriter([&](const std::string& line) { written.push_back("[" + line + "]"); });
  EXPECT_EQ(EndOf(end, [] { throw RunTimeError(5); }), (ProgramEnded{5, {}}));
  EXPECT_EQ(written, std::vector<std::string>{"[Runtime error 005]"});
}

TEST(DosProgramEnd, AMainBodyThatReturnsDoesNotEnd) {
  ThrowingProgramEnd end;
  bool ran = false;
  EXPECT_EQ(EndOf(end, [&] { ran = true; }), std::nullopt);
  EXPECT_TRUE(ran);
  EXPECT_FALSE(end.Ending());
}

// The real end is the one place that leaves the process: clean-up, the line
// on standard error, then the exit code.
TEST(PosixProgramEndDeathTest, CleanUpThenTheLineThenTheExitCode) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The pattern is matched against standard error from its start to its end, so extra output or
  // the two lines swapped would fail.
  EXPECT_EXIT(
      {
        PosixProgramEnd end;
        end.AtEnd([&] { end.SysopLine("terminal restored"); });
        end.End(101, "Runtime error 101");
      },
      ::testing::ExitedWithCode(101), "^terminal restored\nRuntime error 101\n$");
}

// --- Starting programs ---

// Records the terminal hand-over and whether the child had already run.
class HandOverDisplay : public testing::NullDisplay {
 public:
  explicit HandOverDisplay(std::string marker) : marker_(std::move(marker)) {}
  // The child creates the marker file, so finding it here means that the program ran before the
  // terminal was given up. Resume turns the test round, and the plain words "suspend" and "resume"
  // mean the right order.
  void Suspend() override { log.push_back(std::filesystem::exists(marker_) ? "suspend-late" : "suspend"); }
  void Resume() override { log.push_back(std::filesystem::exists(marker_) ? "resume" : "resume-early"); }
  std::vector<std::string> log;

 private:
  std::string marker_;
};

class DosRunProgram : public DosTempDir {
 protected:
  std::string Script(const std::string& name, const std::string& body, bool executable = true) {
    Put(name, "#!/bin/sh\n" + body);
    std::filesystem::permissions(Host(name), executable ? std::filesystem::perms(0755)
                                                        : std::filesystem::perms(0644));
    return Host(name);
  }
};

TEST_F(DosRunProgram, StartResults) {
  // The literal is split because E would be read as part of the hex escape. Its 14 bytes are the 4
  // of the ELF signature and 10 of text, so the file is executable by mode but not by content.
  Put("garbage", std::string("\x7F" "ELFnot really", 14));
  std::filesystem::permissions(Host("garbage"), std::filesystem::perms(0755));
  std::string plain = Script("plain.sh", "exit 0\n", false);
  struct Case {
    std::string path;
    int result;
  } cases[] = {
      {"/bin/true", 0},
      {"/bin/false", 0},  // the child's own exit code is not looked at
      {Host("missing"), kFileNotFound},
      {Host("missing/deeper"), kFileNotFound},
      {"", kFileNotFound},
      {plain, kAccessDenied},  // no execute bit: denied even to root
      {Host(""), kAccessDenied},  // a directory
      {Host("garbage"), kBadFormat},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RunProgram(nullptr, CountedString(c.path), ""), c.result) << c.path;
  }
}

TEST_F(DosRunProgram, TailWordsBecomeArguments) {
  std::string out = Host("args.txt");
  // Brackets show where arguments begin and end, and the redirection empties the file first, so
  // the second run leaves it empty when no argument arrives.
  std::string prog = Script("Show.sh", "for a in \"$@\"; do echo \"[$a]\"; done > " + out + "\n");
  std::string dos_prog = Dos("SHOW.SH");
  EXPECT_EQ(RunProgram(nullptr, CountedString(dos_prog), "/C  Del\tmivonews.lcl "), 0);
  EXPECT_EQ(Get("args.txt"), "[/C]\n[Del]\n[mivonews.lcl]\n");
  EXPECT_EQ(RunProgram(nullptr, CountedString(dos_prog), ""), 0);
  EXPECT_EQ(Get("args.txt"), "");
}

TEST_F(DosRunProgram, TailIsCutAt126Bytes) {
  std::string out = Host("args.txt");
  std::string prog = Script("count.sh", "printf '%s' \"$*\" > " + out + "\n");
  // 100 bytes, a blank and 100 bytes are 201; the first 126 are 100 + 1 + 25, so 25 of the b
  // remain.
  std::string tail(100, 'a');
  tail += ' ';
  tail += std::string(100, 'b');
  EXPECT_EQ(RunProgram(nullptr, CountedString(prog), CountedString(tail)), 0);
  EXPECT_EQ(Get("args.txt"), std::string(100, 'a') + " " + std::string(25, 'b'));
}

TEST_F(DosRunProgram, PathIsCutAt79Bytes) {
  // A name that only exists when cut: the long path is found under its first 79 bytes.
  std::string dir = Host("");
  // The next line subtracts without sign, so a directory longer than 79 bytes would wrap to a huge
  // length; below 70 leaves a name of at least 10.
  ASSERT_LT(dir.size(), 70u);
  std::string name(79 - dir.size(), 'n');
  Script(name, "exit 0\n");
  EXPECT_EQ(RunProgram(nullptr, CountedString(dir + name + "TOOLONG"), ""), 0);
  // One n less and an X make exactly 79 bytes, so nothing is cut and the X keeps the name from
  // matching.
  EXPECT_EQ(RunProgram(nullptr, CountedString(dir + name.substr(1) + "X"), ""), kFileNotFound);
}

TEST_F(DosRunProgram, TerminalHandedOverAroundTheChild) {
  std::string marker = Host("ran");
  std::string prog = Script("mark.sh", ": > " + marker + "\n");
  HandOverDisplay display(marker);
  testing::FakeKeyboard keyboard;
  testing::RecordingSpeaker speaker;
  testing::FakeClock clock;
  ThrowingProgramEnd end;
  Console console(Services{&display, &keyboard, &speaker, &clock, &end});
  EXPECT_EQ(RunProgram(&console, CountedString(prog), ""), 0);
  EXPECT_EQ(display.log, (std::vector<std::string>{"suspend", "resume"}));
  display.log.clear();
  EXPECT_EQ(RunProgram(&console, CountedString(Host("missing")), ""), kFileNotFound);
  // Only the count is checked: the marker from the first run is still there, so Suspend would now
  // log "suspend-late".
  EXPECT_EQ(display.log.size(), 2u);
  display.log.clear();
  EXPECT_EQ(RunProgram(&console, "", ""), kFileNotFound);
}

// Does nothing; the test needs its address, to tell a handler that was put back from the default
// one.
void CountSignal(int) {}

TEST_F(DosRunProgram, ChildStartsWithDefaultSignalsAndOursComeBack) {
  std::string out = Host("status.txt");
  // exec: the reader is the started program itself, not a shell busy forking.
  std::string prog =
      Script("sig.sh", "exec grep -E '^Sig(Ign|Blk)' /proc/self/status > " + out + "\n");
  if (!std::filesystem::exists("/proc/self/status")) GTEST_SKIP() << "no /proc";

  struct sigaction handler {}, ignore {}, old_int {}, old_term {}, old_pipe {};
  handler.sa_handler = CountSignal;
  ignore.sa_handler = SIG_IGN;
  // Exec resets caught signals to their default by itself, but ignored and blocked ones pass to
  // the new program; SIGPIPE and SIGUSR1 are therefore the ones that the start must deal with.
  sigaction(SIGINT, &handler, &old_int);
  sigaction(SIGTERM, &handler, &old_term);
  sigaction(SIGPIPE, &ignore, &old_pipe);
  sigset_t block, old_mask;
  sigemptyset(&block);
  sigaddset(&block, SIGUSR1);
  pthread_sigmask(SIG_BLOCK, &block, &old_mask);

  EXPECT_EQ(RunProgram(nullptr, CountedString(prog), ""), 0);

  struct sigaction now {};
  sigaction(SIGINT, nullptr, &now);
  EXPECT_EQ(now.sa_handler, &CountSignal);
  sigaction(SIGPIPE, nullptr, &now);
  EXPECT_EQ(now.sa_handler, SIG_IGN);
  // Put back before the assertion below, which returns at once on failure and would leave later
  // tests with the changed signals.
  pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
  sigaction(SIGINT, &old_int, nullptr);
  sigaction(SIGTERM, &old_term, nullptr);
  sigaction(SIGPIPE, &old_pipe, nullptr);

  // Signals between 31 and SIGRTMIN belong to the C library itself, which
  // keeps them ignored across posix_spawn; no program can use them.
  std::uint64_t usable = ~std::uint64_t{0};
  // Signal n is bit n - 1 of the mask; with SIGRTMIN at 34, bits 31 and 32 are cleared.
  for (int sig = 32; sig < SIGRTMIN; ++sig) usable &= ~(std::uint64_t{1} << (sig - 1));
  std::string status = Get("status.txt");
  unsigned long long blocked = 0, ignored = 0;
  // grep prints the lines in file order, SigBlk first, and a blank in the format also matches the
  // tab and the line end between them.
  ASSERT_EQ(std::sscanf(status.c_str(), "SigBlk: %llx SigIgn: %llx", &blocked, &ignored), 2)
      << status;
  EXPECT_EQ(blocked & usable, 0u) << status;
  EXPECT_EQ(ignored & usable, 0u) << status;
}

}  // namespace
}  // namespace mivo
