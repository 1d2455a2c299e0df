// The caller's link: opened for the port when first used, opened anew for
// another port, flushed before every wait, watched for hang-up in pauses.
#include "doorlink/caller_link.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support/fake_link.h"
#include "support/fakes.h"

namespace mivo {
namespace {

using testing::FakeConsole;
using testing::FakeLinkOpener;

// Members are built in declaration order and destroyed in reverse, so fc_ and opener_ must stay
// above link_, whose initializer uses both.
class CallerLinkTest : public ::testing::Test {
 protected:
  FakeConsole fc_;
  FakeLinkOpener opener_;
  CallerLink link_{fc_.console, opener_.Opener()};
};

TEST_F(CallerLinkTest, PortZeroNeverOpensALinkNorSeesCallerBytes) {
  // The waiting "C" is bait: it is still in the fake's input at the end, which shows that neither
  // the ready check nor the read reached the link.
  opener_.link.Type("C");
  link_.SendRemote('x');
  link_.Flush();
  EXPECT_FALSE(link_.RemoteCharReady());
  EXPECT_EQ(link_.RemoteReadChar(), 0);
  EXPECT_EQ(link_.Active(), nullptr);
  EXPECT_EQ(link_.WaitHandle(), -1);
  EXPECT_TRUE(opener_.opened_ports.empty());
  EXPECT_EQ(opener_.link.input.size(), 1u);
  EXPECT_EQ(opener_.link.sent, "");
}

TEST_F(CallerLinkTest, TheLinkIsOpenedOnceWhenThePortIsFirstUsed) {
  link_.SetPort(2);
  EXPECT_TRUE(opener_.opened_ports.empty());  // naming a port opens nothing yet
  opener_.link.Type("k");
  link_.SendRemote('a');
  const std::uint8_t bytes[] = {'b', 'c'};
  link_.SendRemote(bytes, sizeof bytes);
  EXPECT_TRUE(link_.RemoteCharReady());
  EXPECT_EQ(link_.RemoteReadChar(), 'k');
  EXPECT_EQ(opener_.opened_ports, std::vector<int>{2});
  EXPECT_EQ(opener_.link.sent, "abc");
}

TEST_F(CallerLinkTest, EveryConsoleWaitFlushesTheLink) {
  link_.SetPort(1);
  link_.SendRemote('a');
  // The count is compared with a value taken after the send, so a flush made by the send itself
  // would not pass for one made by the pause.
  const int before = opener_.link.flushes;
  fc_.console.PauseMs(5);
  EXPECT_GT(opener_.link.flushes, before);
  EXPECT_EQ(opener_.link.flushed, opener_.link.sent.size());
}

TEST_F(CallerLinkTest, AReadThatMustWaitFlushesFirst) {
  link_.SetPort(1);
  link_.SendRemote('a');
  // The fake runs on_block when a read finds no input. Typing "r" there lets the read end, and the
  // single 0 expected below means one wait with no byte left unflushed.
  opener_.link.on_block = [this] { opener_.link.Type("r"); };
  EXPECT_EQ(link_.RemoteReadChar(), 'r');
  EXPECT_EQ(opener_.link.unflushed_at_block, (std::vector<std::size_t>{0}));
}

TEST(CallerLinkLifetimeTest, AClosedLinkFlushesAndLeavesLaterWaitsAlone) {
  FakeConsole fc;
  FakeLinkOpener opener;
  {
    CallerLink link(fc.console, opener.Opener());
    link.SetPort(1);
    for (char c : std::string("bye")) link.SendRemote(static_cast<std::uint8_t>(c));
  }
  EXPECT_EQ(opener.link.flushed, 3u);
  // Counted again after the link is gone, because its destruction flushes too; from here only the
  // pause could change it.
  const int flushes = opener.link.flushes;
  fc.console.PauseMs(1);  // its wait hook must not reach the destroyed link
  EXPECT_EQ(opener.link.flushes, flushes);
}

TEST_F(CallerLinkTest, ANewPortOpensANewLinkAfterFlushingTheOld) {
  link_.SetPort(1);
  link_.SendRemote('1');
  link_.SetPort(3);
  EXPECT_EQ(link_.Port(), 3);
  link_.Active();
  // Checked before '3' is sent, so the one flushed byte can only be the '1' meant for the old
  // port.
  EXPECT_EQ(opener_.link.flushed, 1u);
  link_.SendRemote('3');
  EXPECT_EQ(opener_.opened_ports, (std::vector<int>{1, 3}));
  EXPECT_EQ(opener_.link.sent, "13");
}

TEST(CallerLinkHangUpTest, PausesWatchTheOpenLinkForHangUp) {
  FakeConsole fc;
  Console& console = fc.console;
  FakeLinkOpener opener;
  opener.link.wait_handle = 9;
  {
    CallerLink link(console, opener.Opener());
    console.PauseMs(1);  // no port yet: nothing to watch
    link.SetPort(1);
    link.Active();
    console.PauseMs(2);
    EXPECT_EQ(opener.link.hang_up_checks, 1);
  }
  console.PauseMs(3);
  // Three pauses slept but only the second had a link to watch, so handle 9 appears once: the
  // first came before a port was set, the third after the link was destroyed.
  EXPECT_EQ(fc.clock.watched, std::vector<int>{9});
  EXPECT_EQ(fc.clock.sleeps, (std::vector<std::uint32_t>{1, 2, 3}));
  EXPECT_EQ(opener.link.hang_up_checks, 1);
}

TEST_F(CallerLinkTest, ALinkThatCannotBeOpenedEndsTheDoor) {
  opener_.fail_with = "Cannot open the caller's link /dev/ttyS0: No such file or directory";
  link_.SetPort(1);
  // The opener's message must come out unchanged, together with exit code 1.
  EXPECT_EQ(testing::EndOf(fc_.end, [&] { link_.Active(); }),
            (testing::ProgramEnded{
                1, {"Cannot open the caller's link /dev/ttyS0: No such file or directory"}}));
}

}  // namespace
}  // namespace mivo
