// ReadKeyEither on fakes: the caller's bytes through the link and the key
// decoder, the sysop's keys from the fake keyboard.
#include "doorlink/key_input.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/fake_link.h"
#include "support/fakes.h"

namespace mivo {
namespace {

using testing::FakeConsole;
using testing::FakeLinkOpener;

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
    for (KeyCode expected : c.keys) EXPECT_EQ(keys_.ReadKeyEither(), expected);
    EXPECT_TRUE(opener_.link.input.empty());
  }
  EXPECT_EQ(opener_.link.blocked_reads, 0);
}

TEST_F(KeyInputTest, FinalByteOfAnArrowIsWaitedForWithTheLinkFlushed) {
  link_.SendRemote('m');
  opener_.link.Type("\x1b[");
  opener_.link.on_block = [this] { opener_.link.Type("C"); };
  EXPECT_EQ(keys_.ReadKeyEither(), kKeyRight);
  EXPECT_EQ(opener_.link.blocked_reads, 1);
  EXPECT_EQ(opener_.link.unflushed_at_block, (std::vector<std::size_t>{0}));
}

TEST_F(KeyInputTest, SysopKeys) {
  fc_.keyboard.TypeExtended(59);  // F1
  fc_.keyboard.TypeExtended(77);  // Right
  fc_.keyboard.Type("n");
  EXPECT_EQ(keys_.ReadKeyEither(), 315);
  EXPECT_EQ(keys_.ReadKeyEither(), kKeyRight);
  EXPECT_EQ(keys_.ReadKeyEither(), 'n');
}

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
