// Ctrl-Break, SIGTERM and SIGHUP as the program sees them, on the headless
// sysop's side (no terminal needed): the handlers, the counts, the end.
#include <gtest/gtest.h>

#include <csignal>

#include "console/console.h"
#include "console/wait.h"
#include "platform/posix/signals.h"
#include "platform/posix/terminal.h"
#include "support/fakes.h"

namespace mivo {
namespace {

using testing::EndOf;
using testing::ProgramEnded;

class HeadlessSysopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallSignalHandlers();
    std::string error;
    terminal_ = OpenLocalTerminal("none", end_, &error);
    ASSERT_TRUE(terminal_.keyboard) << error;
    keyboard_ = terminal_.keyboard.get();
    keyboard_->BreakPending();  // forget SIGINTs of earlier tests
  }

  testing::ThrowingProgramEnd end_;
  LocalTerminal terminal_;
  Keyboard* keyboard_ = nullptr;
};

TEST_F(HeadlessSysopTest, CtrlBreakIsPendingWhileBreakCheckingIsOn) {
  EXPECT_FALSE(keyboard_->BreakPending());
  std::raise(SIGINT);
  EXPECT_TRUE(keyboard_->BreakPending());
  EXPECT_FALSE(keyboard_->KeyWaiting()) << "headless: no key is ever waiting";
  EXPECT_EQ(keyboard_->GetKey(), 3) << "a Ctrl-Break key reads as 3";
  // Turning checking off later does not forget it.
  keyboard_->SetBreakCheck(false);
  EXPECT_TRUE(keyboard_->BreakPending());
}

TEST_F(HeadlessSysopTest, CtrlBreakWithCheckingOffIsNoBreak) {
  keyboard_->SetBreakCheck(false);
  std::raise(SIGINT);
  EXPECT_FALSE(keyboard_->BreakPending());
  EXPECT_FALSE(keyboard_->KeyWaiting());
  keyboard_->SetBreakCheck(true);
  EXPECT_FALSE(keyboard_->BreakPending());
}

TEST_F(HeadlessSysopTest, ConsoleEndsWith255AtTheNextWrite) {
  testing::RecordingSpeaker speaker;
  testing::FakeClock clock;
  Console console(Services{terminal_.display.get(), keyboard_, &speaker, &clock, &end_});
  std::raise(SIGINT);
  EXPECT_EQ(EndOf(end_, [&] { console.Write('x'); }), (ProgramEnded{255, {}}));
}

// The signal ends the wait (which has no handle and no time limit, so only
// the signal can end it), and the keyboard's next look ends the program.
TEST_F(HeadlessSysopTest, EndSignalsEndTheWaitWithExitCode1) {
  struct Case {
    int signal;
    const char* line;
  };
  for (const Case& c :
       {Case{SIGTERM, "Ended by SIGTERM"}, Case{SIGHUP, "Caller hung up (SIGHUP)"}}) {
    testing::ThrowingProgramEnd end;
    std::string error;
    LocalTerminal headless = OpenLocalTerminal("none", end, &error);
    ASSERT_TRUE(headless.keyboard) << error;
    std::raise(c.signal);
    EXPECT_EQ(WaitForInput({-1}), -1);
    EXPECT_EQ(EndOf(end, [&] { headless.keyboard->KeyWaiting(); }), (ProgramEnded{1, {c.line}}))
        << c.line;
    EXPECT_EQ(end.How(), "hang-up") << c.line;  // the BBS ends its door so when the caller left
    // Acted on once: a keyboard of another end sees no signal left.
    testing::ThrowingProgramEnd later;
    LocalTerminal after = OpenLocalTerminal("none", later, &error);
    EXPECT_EQ(EndOf(later, [&] { after.keyboard->KeyWaiting(); }), std::nullopt) << c.line;
  }
}

}  // namespace
}  // namespace mivo
