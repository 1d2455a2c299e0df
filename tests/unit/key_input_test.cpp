// ReadKeyEither on fakes: the caller's bytes through the link and the key
// decoder, the sysop's keys from the fake keyboard.
#include "doorlink/key_input.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "support/fake_link.h"
#include "support/fakes.h"

namespace mivo {
namespace {

using testing::FakeConsole;
using testing::FakeLinkOpener;

// Members are built in the order they stand in: link_ takes the console and the opener, and keys_
// takes the console and link_, so another order would hand out references to objects not built
// yet.
class KeyInputTest : public ::testing::Test {
 protected:
  KeyInputTest() { link_.SetPort(1); }

  FakeConsole fc_;
  FakeLinkOpener opener_;
  CallerLink link_{fc_.console, opener_.Opener()};
  KeyInput keys_{fc_.console, link_};
};

TEST_F(KeyInputTest, CallerKeys) {
  const struct {
    const char* name;
    std::string input;
    std::vector<KeyCode> keys;
  } cases[] = {
      {"plain", "CD\r", {67, 68, 13}},
      {"arrows", "\x1b[A\x1b[B\x1b[C\x1b[D", {328, 336, 333, 331}},
      {"lone escape", "\x1b", {27}},
      {"escape then other byte", "\x1bXq", {kKeyOtherSequence, 'q'}},
      {"unknown final byte", "\x1b[Zq", {kKeyOtherSequence, 'q'}},
      {"two escapes", "\x1b\x1b", {kKeyOtherSequence}},
      {"high byte", "\xe1", {0xE1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    opener_.link.Type(c.input);
    // ReadKeyEither gives one key a call and keeps its place between calls: ESC X q takes two, the
    // first for the sequence and the second for q. The empty input afterwards shows that no byte
    // was left over.
    for (KeyCode expected : c.keys) EXPECT_EQ(keys_.ReadKeyEither(), expected);
    EXPECT_TRUE(opener_.link.input.empty());
  }
  // No row stops inside ESC [, so nothing had to be waited for; a lone ESC is settled by asking
  // what is there, not by a read that blocks.
  EXPECT_EQ(opener_.link.blocked_reads, 0);
}

TEST_F(KeyInputTest, FinalByteOfAnArrowIsWaitedForWithTheLinkFlushed) {
  link_.SendRemote('m');
  opener_.link.Type("\x1b[");
  // The C comes only once the link blocks, so looking for waiting bytes cannot find it. The
  // recorded 0 says that the m had left the buffer before the block; otherwise the caller would be
  // waited for with output still held back.
  opener_.link.on_block = [this] { opener_.link.Type("C"); };
  EXPECT_EQ(keys_.ReadKeyEither(), kKeyRight);
  EXPECT_EQ(opener_.link.blocked_reads, 1);
  EXPECT_EQ(opener_.link.unflushed_at_block, (std::vector<std::size_t>{0}));
}

// Extended keys come out as 256 plus the scan code: 59 gives 315 and 77 gives 333, the code that
// the caller's ESC [ C decodes to.
TEST_F(KeyInputTest, SysopKeys) {
  fc_.keyboard.TypeExtended(59);  // F1
  fc_.keyboard.TypeExtended(77);  // Right
  fc_.keyboard.Type("n");
  EXPECT_EQ(keys_.ReadKeyEither(), 315);
  EXPECT_EQ(keys_.ReadKeyEither(), kKeyRight);
  EXPECT_EQ(keys_.ReadKeyEither(), 'n');
}

// With keys on both sides the sysop's is returned first and the caller's is held, whole arrow or
// plain byte, until the next call.
TEST_F(KeyInputTest, CallerKeyOfTheSamePassIsKeptForTheNextCall) {
  opener_.link.Type("\x1b[C");
  fc_.keyboard.TypeExtended(59);
  EXPECT_EQ(keys_.ReadKeyEither(), 315);
  EXPECT_EQ(keys_.ReadKeyEither(), kKeyRight);
  opener_.link.Type("C");
  fc_.keyboard.Type("D");
  EXPECT_EQ(keys_.ReadKeyEither(), 'D');
  EXPECT_EQ(keys_.ReadKeyEither(), 'C');
  EXPECT_TRUE(opener_.link.input.empty());
  EXPECT_TRUE(fc_.keyboard.keys.empty());
}

TEST(KeyInputHangUpCheckTest, ALineThatCannotSignalItsHangUpIsLookedAtBetweenSlicesOfTheWait) {
  const struct {
    const char* name;
    std::uint32_t check_ms;  // what the link asks for
    std::uint32_t idle_ms;   // 0: no limit
    int hang_up_at_check;    // 0: the caller never leaves
    int exit_code;
    std::vector<std::uint32_t> waits;
  } cases[] = {
      {"carrier drops before the idle limit", 1000, 600000, 2, 1, {1000, 1000}},
      {"idle limit inside a slice", 1000, 2500, 0, 0, {1000, 1000, 500}},
      {"idle limit at a slice's end", 1000, 2000, 0, 0, {1000, 1000}},
      {"no modem lines: one wait", 0, 2500, 0, 0, {2500}},
      {"carrier drops, no idle limit", 1000, 0, 3, 1, {1000, 1000, 1000}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeConsole fc;
    FakeLinkOpener opener;
    CallerLink link(fc.console, opener.Opener());
    link.SetPort(1);
    KeyInput keys(fc.console, link);
    opener.link.hang_up_check_ms = c.check_ms;
    // No key comes in these cases, so ReadKeyEither is left only by End, which throws: from this
    // hook at the look where the caller is gone, or from on_limit.
    opener.link.on_hang_up_check = [&] {
      if (opener.link.hang_up_checks == c.hang_up_at_check) fc.end.End(1, "Caller hung up");
    };
    KeyInput::Limits limits;
    limits.idle_ms = c.idle_ms;
    limits.on_limit = [&fc](bool) { fc.end.End(0, "idle"); };
    keys.SetLimits(limits);
    const std::optional<testing::ProgramEnded> ended =
        testing::EndOf(fc.end, [&keys] { keys.ReadKeyEither(); });
    ASSERT_TRUE(ended.has_value());
    EXPECT_EQ(ended->code, c.exit_code);
    EXPECT_EQ(fc.clock.sleeps, c.waits);
    // A hang-up is found by the look that follows a wait, so looks and waits are equal in number.
    // The idle limit ends the last wait without a look: 1000, 1000, 500 makes two looks, and the
    // single wait of 2500 none.
    EXPECT_EQ(opener.link.hang_up_checks, c.exit_code == 1 ? c.hang_up_at_check
                                                           : static_cast<int>(c.waits.size()) - 1);
  }
}

// A pump that reads a hung-up caller's socket (WWIV's STDIO chains) writes a
// NUL on every pass: NULs are no key, so the wait goes on, and the idle
// limit ends it as long after it began as it would with nothing at all.
TEST(KeyInputNulTest, NulsAreNoKeysAndLeaveTheIdleLimitAsItWas) {
  // Each wait on the link ends after a quarter of a second with NULs there.
  class PumpClock : public testing::FakeClock {
   public:
    int WaitForInputMs(std::initializer_list<int>, std::uint32_t timeout_ms) override {
      // A wait longer than 250 ms is cut there and NULs are typed; one of 250 ms or less runs out
      // and types nothing. With a limit of 1000 ms the passes end at 250, 500 and 750, and the
      // fourth wait has just 250 left and returns -1 at 1000.
      const std::uint32_t ms = std::min<std::uint32_t>(timeout_ms, 250);
      SleepMs(ms);
      if (ms == timeout_ms) return -1;
      ++passes;
      // The run of NULs changes from pass to pass: two, then three, then one. With key_at 3 the K
      // follows a single NUL.
      link->Type(std::string(passes % 3 + 1, '\0') + (passes == key_at ? "K" : ""));
      return 0;
    }
    testing::FakeLink* link = nullptr;
    int passes = 0;
    int key_at = 0;  // the pass after which a key comes with the NULs; 0: none
  };
  const struct {
    const char* name;
    int key_at;
    std::optional<KeyCode> key;  // nullopt: the idle limit ends the wait
    std::uint64_t ended_at_ms;
  } cases[] = {
      {"NULs only", 0, std::nullopt, 1000},
      {"a key among NULs", 3, 'K', 750},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::NullDisplay display;
    testing::FakeKeyboard keyboard;
    testing::RecordingSpeaker speaker;
    PumpClock clock;
    testing::ThrowingProgramEnd end;
    Console console{Services{&display, &keyboard, &speaker, &clock, &end}};
    FakeLinkOpener opener;
    CallerLink link(console, opener.Opener());
    link.SetPort(1);
    clock.link = &opener.link;
    clock.key_at = c.key_at;
    KeyInput keys(console, link);
    KeyInput::Limits limits;
    limits.idle_ms = 1000;
    limits.on_limit = [&end](bool) { end.End(0, "idle"); };
    keys.SetLimits(limits);
    // Stays empty when End throws out of ReadKeyEither, so the one comparison with c.key serves
    // both outcomes.
    std::optional<KeyCode> key;
    const std::optional<testing::ProgramEnded> ended =
        testing::EndOf(end, [&] { key = keys.ReadKeyEither(); });
    EXPECT_EQ(ended.has_value(), !c.key.has_value());
    EXPECT_EQ(key, c.key);
    EXPECT_EQ(clock.now_ms, c.ended_at_ms);
    EXPECT_TRUE(opener.link.input.empty());
  }
}

TEST(KeyInputPortZeroTest, OnlyTheSysopIsHeard) {
  FakeConsole fc;
  FakeLinkOpener opener;
  CallerLink link(fc.console, opener.Opener());
  KeyInput keys(fc.console, link);
  opener.link.Type("C");
  fc.keyboard.Type("x");
  EXPECT_EQ(keys.ReadKeyEither(), 'x');
  EXPECT_TRUE(opener.opened_ports.empty());
  EXPECT_EQ(opener.link.input.size(), 1u);
}

}  // namespace
}  // namespace mivo
