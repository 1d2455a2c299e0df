// The output channel on fakes: a recording link on port 1 and the real
// emulator drawing the local side.
#include "doorlink/output_channel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "doorlink/charset.h"
#include "emulator/emulator.h"
#include "link/buffered_link.h"
#include "support/fake_link.h"
#include "support/fakes.h"

namespace mivo {
namespace {

using testing::ChannelRig;
using testing::FakeConsole;

class OutputChannelTest : public ::testing::Test {
 protected:
  std::string Sent() const { return rig_.Sent(); }
  void ClearSent() { rig_.opener.link.sent.clear(); }

  ChannelRig rig_;
  FakeConsole& fc_ = rig_.rig.f;
  OutputChannel& output_ = rig_.output;
};

// --- Colour sequences ---

TEST_F(OutputChannelTest, SetColorSendsTheExactSequence) {
  const struct {
    std::uint8_t fg, bg;
    const char* sequence;
  } cases[] = {
      {15, 0, "\x1b[0;1;37;40m"},    {11, 1, "\x1b[0;1;36;44m"},   {0, 0, "\x1b[0;30;40m"},
      {3, 0, "\x1b[0;36;40m"},       {14, 9, "\x1b[0;1;5;33;44m"}, {7, 0, "\x1b[0;37;40m"},
      {15, 15, "\x1b[0;1;5;37;47m"}, {25, 0, "\x1b[0;1;34;40m"},   {25, 200, "\x1b[0;1;5;34;40m"},
      {4, 6, "\x1b[0;31;43m"},       {2, 5, "\x1b[0;32;45m"},      {13, 10, "\x1b[0;1;5;35;42m"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.fg) + "," + std::to_string(c.bg));
    EXPECT_EQ(OutputChannel::ColourSequence(c.fg, c.bg), c.sequence);
    ClearSent();
    output_.SetColor(c.fg, c.bg);
    EXPECT_EQ(Sent(), c.sequence);
  }
}

TEST_F(OutputChannelTest, SetColorAlsoColoursTheLocalScreen) {
  output_.SetColor(14, 1);
  EXPECT_EQ(rig_.rig.emu.EmulatorAttr(), 0x1E);
}

// --- Cursor and clear ---

TEST_F(OutputChannelTest, CursorAndClearSequences) {
  struct {
    std::int16_t row, column;
    const char* sequence;
  } const cases[] = {{24, 1, "\x1b[24;1H"},
                     {1, 5, "\x1b[1;5H"},
                     {-3, 0, "\x1b[-3;0H"},
                     {300, 1000, "\x1b[300;1000H"}};
  for (const auto& c : cases) {
    ClearSent();
    output_.SendCursorPos(c.row, c.column);
    EXPECT_EQ(Sent(), c.sequence);
  }
  ClearSent();
  output_.SendClearScreen();
  EXPECT_EQ(Sent(), std::string("\x1b\x5b\x32\x4a"));
}

TEST_F(OutputChannelTest, CursorPositionMovesTheLocalCursorInTheWindow) {
  fc_.console.SetWindow(1, 1, 80, 24);
  output_.SendCursorPos(5, 10);
  EXPECT_EQ(fc_.console.CursorColumn(), 10);
  EXPECT_EQ(fc_.console.CursorRow(), 5);
}

// --- Sides ---

TEST_F(OutputChannelTest, LocalOnlySendsNothingButDrawsEverything) {
  output_.SetLocalOnly(true);
  ASSERT_TRUE(output_.LocalOnly());
  const std::string page = "PAGE";

  output_.SendClearScreen();
  output_.SetColor(14, 1);
  output_.SendCursorPos(3, 4);
  output_.SendBoth("AB");
  output_.SendBoth(reinterpret_cast<const std::uint8_t*>(page.data()), page.size());
  rig_.link.Flush();

  EXPECT_EQ(Sent(), "");
  EXPECT_EQ(fc_.RowText(3).substr(3, 6), "ABPAGE");
  EXPECT_EQ(fc_.AttrAt(4, 3), 0x1E);
}

TEST_F(OutputChannelTest, SendBothOfEmptyTextDoesNothing) {
  const std::vector<CellWord> before = fc_.console.GetScreen().Cells();
  const int column = fc_.console.CursorColumn(), row = fc_.console.CursorRow();
  output_.SendBoth("");
  output_.SendBoth(nullptr, 0);
  output_.ShowLocalOnly("");
  EXPECT_EQ(Sent(), "");
  EXPECT_EQ(fc_.console.GetScreen().Cells(), before);
  EXPECT_EQ(fc_.console.CursorColumn(), column);
  EXPECT_EQ(fc_.console.CursorRow(), row);
}

TEST_F(OutputChannelTest, ShowLocalOnlyKeepsToTheLocalSide) {
  output_.ShowLocalOnly("local");
  EXPECT_EQ(Sent(), "");
  EXPECT_EQ(fc_.RowText(1).substr(0, 5), "local");
}

// --- Runs of bytes ---

// While a music string plays the caller has been sent the run up to the
// string's end and nothing after it; the local screen ends as it would byte
// by byte.
TEST(OutputChannelRunTest, MusicInARunHoldsBackWhatFollowsIt) {
  ChannelRig rig;
  const testing::RecordingMusic& sink = rig.rig.music;

  const std::string head = "\x1b[1MMore\x1b[2J" + std::string(9000, 'M') + "\x1b[31mX";
  const std::string music = "\x1b[MT120cde\rfg";
  const std::string tail =
      "\x0e"
      "After\x1b[0;33mM\x1b[Mab";
  const std::string run = head + music + tail;
  rig.output.SendBoth(reinterpret_cast<const std::uint8_t*>(run.data()), run.size());

  EXPECT_EQ(rig.Sent(), run);
  // "ab" waits for its end byte, which a later run may bring.
  ASSERT_EQ(sink.played, (std::vector<std::string>{"T120CDE", "FG"}));
  EXPECT_TRUE(rig.rig.emu.InMusic());
  // "FG" ends at the ^N, the last byte the caller has by then.
  EXPECT_EQ(sink.caller_had[0].size(), head.size() + 11);
  EXPECT_EQ(sink.caller_had[1].size(), head.size() + music.size() + 1);

  // The same bytes one at a time give the same screen.
  ChannelRig one_by_one;
  for (char c : run) one_by_one.rig.emu.EmulatorPutChar(static_cast<std::uint8_t>(c));
  EXPECT_EQ(rig.rig.f.console.GetScreen().Cells(), one_by_one.rig.f.console.GetScreen().Cells());
}

// A line that takes every byte at once.
class TakingChannel : public LinkChannel {
 public:
  explicit TakingChannel(std::string& taken) : taken_(taken) {}
  long Read(std::uint8_t*, std::size_t, std::string*) override { return kNothingYet; }
  long Write(const std::uint8_t* bytes, std::size_t n, std::string*) override {
    taken_.append(reinterpret_cast<const char*>(bytes), n);
    return static_cast<long>(n);
  }
  Waited Wait(Awaited, Deadline, std::string*) override { return Waited::kReady; }
  bool HungUp(std::string*) override { return false; }
  int WaitHandle() const override { return -1; }
  void CheckEnd(ProgramEnd&) override {}

 private:
  std::string& taken_;
};

// Pages of art with what else a page may hold: colours every few cells,
// cursor positions, music, AVATAR commands, any byte; long enough to fill
// the link's buffer several times.
std::string ArtWithEverything(std::mt19937& random) {
  static const char* const kPieces[] = {"\x1b[0;1;31;44m", "\x1b[33m",     "\x1b[5;10H",
                                        "\x1b[2C",         "\r\n",         "\x1b[MT120cde\rfg\x0e",
                                        "\x1b[MB",         "\x19\xdb\x05", "\x16\x01\x1f",
                                        "\x16\x07",        "\x1b[",        "\x16",
                                        "\x1b[K"};
  std::string page;
  const std::size_t size = 1 + random() % 90000;
  while (page.size() < size) {
    const unsigned pick = random() % 24;
    if (pick < 12) {
      for (unsigned k = 0, n = 1 + random() % 12; k < n; ++k)
        page.push_back(
            static_cast<char>(random() % 3 == 0 ? 'a' + random() % 26 : 0xB0 + random() % 0x30));
    } else if (pick < 23) {
      page += kPieces[random() % (sizeof kPieces / sizeof kPieces[0])];
    } else {
      page.push_back(static_cast<char>(random() % 256));
    }
  }
  return page;
}

// A caller's copy written straight into the buffered link's own room gives
// the bytes a copy through the output channel's buffer gives, however the
// page is cut; while a piece of music plays the caller has had the same
// bytes (the music's wait may flush the link in the middle of a pass).
TEST(OutputChannelRunTest, TheCopyInTheLinksOwnBufferIsTheSameBytes) {
  struct Music : MusicSink {
    void PlayMusic(const CountedString&) override {
      // Every other piece waits, as a piece long enough to wait for does,
      // and the wait flushes the link; what the caller had by then is noted
      // (both only grow: how much says which bytes).
      if (++pieces % 2 == 1) return;
      if (link != nullptr) link->Flush();
      heard.push_back(taken != nullptr ? taken->size() : fake->sent.size());
    }
    CallerLink* link = nullptr;
    const std::string* taken = nullptr;
    const testing::FakeLink* fake = nullptr;
    int pieces = 0;
    std::vector<std::size_t> heard;
  };
  const struct {
    Charset charset;
    TerminalKind terminal;
    AvatarMode mode;
  } kinds[] = {{Charset::kUtf8, TerminalKind::kBbs, AvatarMode::kAnsi},
               {Charset::kUtf8, TerminalKind::kBbs, AvatarMode::kPass},
               {Charset::kCp437, TerminalKind::kBbs, AvatarMode::kAnsi},
               {Charset::kUtf8, TerminalKind::kByCharset, AvatarMode::kByTerminal}};
  // One side of the comparison: the emulator on a fake console, the output
  // channel over the link the opener opens.
  struct Side {
    Side(LinkOpener opener, Charset charset, TerminalKind terminal, AvatarMode mode)
        : link(fc.console, WithCharset(std::move(opener), charset)) {
      fc.console.SetWindow(1, 1, 80, 24);
      emulator.EmulatorReset();
      link.SetPort(1);
      output.SetTerminal(terminal);
      output.SetAvatarMode(mode);
    }
    testing::FakeConsole fc;
    ScreenAccess access{fc.console};
    Music music;
    Emulator emulator{fc.console, access, &music};
    CallerLink link;
    OutputChannel output{link, emulator};
  };
  std::mt19937 random(31);
  for (const auto& kind : kinds) {
    for (int run = 0; run < 12; ++run) {
      SCOPED_TRACE("charset " + std::to_string(static_cast<int>(kind.charset)) + ", run " +
                   std::to_string(run));
      const std::string page = ArtWithEverything(random);
      testing::FakeLinkOpener fake;
      Side copied(fake.Opener(), kind.charset, kind.terminal, kind.mode);
      copied.music.fake = &fake.link;

      std::string taken;
      testing::ThrowingProgramEnd end;
      Side in_place(
          OpenerOver(BufferedLink::Share(std::make_unique<TakingChannel>(taken), "memory", end)),
          kind.charset, kind.terminal, kind.mode);
      in_place.music.link = &in_place.link;
      in_place.music.taken = &taken;

      const auto* bytes = reinterpret_cast<const std::uint8_t*>(page.data());
      for (std::size_t at = 0; at < page.size();) {
        const std::size_t n = std::min<std::size_t>(page.size() - at, 1 + random() % 70000);
        copied.output.SendBoth(bytes + at, n);
        in_place.output.SendBoth(bytes + at, n);
        at += n;
      }
      in_place.link.Flush();
      ASSERT_TRUE(taken == fake.link.sent);
      ASSERT_EQ(in_place.music.heard, copied.music.heard);
      ASSERT_EQ(in_place.fc.console.GetScreen().Cells(), copied.fc.console.GetScreen().Cells());
    }
  }
}

}  // namespace
}  // namespace mivo
