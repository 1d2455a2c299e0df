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
#include "support/emulator_rig.h"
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

// --- Music to the caller ---

// Every way to cut a run: whole, byte by byte, and in two anywhere.
std::vector<std::vector<std::size_t>> AllCuts(const std::string& run) {
  std::vector<std::vector<std::size_t>> cuts = {{run.size()}, {1}};
  for (std::size_t at = 1; at < run.size(); ++at) cuts.push_back({at, run.size() - at});
  return cuts;
}

// The code page's one glyph the cases use, for a UTF-8 caller.
std::string ForCharset(std::string bytes, Charset charset) {
  if (charset != Charset::kUtf8) return bytes;
  for (std::size_t at; (at = bytes.find('\xC9')) != std::string::npos;)
    bytes.replace(at, 1, "\u2554");
  return bytes;
}

// run to a caller of charset, avatar, terminal and music in the pieces that
// cut gives (lengths, round and round): expected is what the caller is
// sent, with a '|' where each piece of music plays (the caller then has
// everything before it and nothing after it).
void ExpectMusicCopy(const std::string& run, const std::vector<std::string>& played,
                     const std::string& expected, Charset charset, AvatarMode avatar,
                     TerminalKind terminal, MusicMode music, const std::string& name) {
  const std::string want = ForCharset(expected, charset);
  std::string sent;
  std::vector<std::string> had;
  for (char c : want) {
    if (c == '|')
      had.push_back(sent);
    else
      sent.push_back(c);
  }
  testing::EmulatorRig alone;
  alone.Put(run);
  for (const std::vector<std::size_t>& cut : AllCuts(run)) {
    ChannelRig rig(charset, testing::EmulatorRig::Start::kBlank, avatar, terminal, music);
    std::size_t k = 0;
    for (std::size_t at = 0; at < run.size();) {
      const std::size_t n = std::min(cut[k++ % cut.size()], run.size() - at);
      rig.Send(run.substr(at, n));
      at += n;
    }
    const std::string where = name + ", pieces of " + std::to_string(cut[0]);
    ASSERT_EQ(rig.Sent(), sent) << where;
    ASSERT_EQ(rig.rig.music.played, played) << where;
    ASSERT_EQ(rig.rig.music.caller_had, had) << where;
    ASSERT_TRUE(rig.rig.Snap() == alone.Snap()) << where;
  }
}

// A BBS terminal's caller is sent each music string as it is, or none of it
// (from the ESC that opens it to the byte that ends it, however the runs cut
// it): in either character set, AVATAR passed or as ANSI; unless told,
// music goes where AVATAR does as it is. The sysop's side plays every piece
// after the caller has all that comes before it.
TEST(OutputChannelMusicTest, ABbsTerminalIsSentMusicOrNone) {
  const std::string long_notes(125, 'c');
  const struct {
    const char* name;
    std::string run;
    std::vector<std::string> played;
    std::string pass, drop;
    // With AVATAR as ANSI, where that differs.
    std::string ansi_pass = "", ansi_drop = "";
  } cases[] = {
      {"pieces at CR and ^N", "\xC9\x1b[MT120cde\rfg\x0eX", {"T120CDE", "FG"},
       "\xC9\x1b[MT120cde\r|fg\x0e|X", "\xC9||X"},
      {"ended by the ESC of a colour", "a\x1b[0Mcd\x1b[1mb", {"CD"}, "a\x1b[0Mcd|\x1b[1mb",
       "a|\x1b[1mb"},
      {"ended by a byte it swallows", "\x1b[MFt200cXafter", {"T200C"},
       "\x1b[MFt200cX|after", "|after"},
      {"a parameter of 0 in many digits", "\x1b[000MLe\x0e.", {"LE"}, "\x1b[000MLe\x0e|.", "|."},
      {"a long string in two pieces", "<\x1b[M" + long_notes + "\x0e>",
       {std::string(121, 'C'), "CCCC"},
       "<\x1b[M" + std::string(122, 'c') + "|ccc\x0e|>", "<||>"},
      {"delete line is no music", "\x1b[1Mz\x1b[;Mw", {}, "\x1b[1Mz\x1b[;Mw",
       "\x1b[1Mz\x1b[;Mw"},
      {"after an ESC shown", "\x1b\x1b[MC\x0ez", {"C"}, "\x1b\x1b[MC\x0e|z", "\x1b|z"},
      {"after a CSI an ESC broke", "\x1b[1\x1b[MD\x0ez", {"D"}, "\x1b[1\x1b[MD\x0e|z",
       "\x1b[1|z"},
      {"back to back", "\x1b[MC\x1b[MD\x0ey", {"C", "D"}, "\x1b[MC|\x1b[MD\x0e|y", "||y"},
      {"not yet ended", "q\x1b[MCDE", {}, "q\x1b[MCDE", "q"},
      {"among AVATAR commands", "\x16\x01\x1e\x1b[MC\x0e\x19-\x03", {"C"},
       "\x16\x01\x1e\x1b[MC\x0e|\x19-\x03", "\x16\x01\x1e|\x19-\x03",
       "\x1b[0;1;33;44m\x1b[MC\x0e|---", "\x1b[0;1;33;44m|---"},
  };
  const struct {
    MusicMode music;
    bool drops_with_avatar, drops_with_ansi;
  } modes[] = {
      {MusicMode::kByAvatar, false, true},
      {MusicMode::kPass, false, false},
      {MusicMode::kDrop, true, true},
  };
  for (const auto& c : cases)
    for (const Charset charset : {Charset::kCp437, Charset::kUtf8})
      for (const AvatarMode avatar : {AvatarMode::kPass, AvatarMode::kAnsi})
        for (const auto& mode : modes) {
          const bool ansi = avatar == AvatarMode::kAnsi;
          const bool drop = ansi ? mode.drops_with_ansi : mode.drops_with_avatar;
          const std::string& own = drop ? c.ansi_drop : c.ansi_pass;
          const std::string& expected = ansi && !own.empty() ? own : drop ? c.drop : c.pass;
          ExpectMusicCopy(c.run, c.played, expected, charset, avatar, TerminalKind::kBbs,
                          mode.music,
                          std::string(c.name) + (charset == Charset::kUtf8 ? ", utf8" : ", cp437") +
                              (ansi ? ", avatar as ansi" : "") +
                              (drop ? ", dropped" : ", passed"));
        }
}

// An ordinary terminal is sent no music unless told; told, each piece the
// emulator played as a string of its own.
TEST(OutputChannelMusicTest, APlainTerminalIsSentThePiecesWhenTold) {
  const struct {
    const char* name;
    std::string run;
    std::vector<std::string> played;
    std::string pass, drop;
  } cases[] = {
      {"pieces at CR and ^N", "a\x1b[MT120cde\rfg\x0e\xC9", {"T120CDE", "FG"},
       "a\x1b[MT120CDE\x0e|\x1b[MFG\x0e|\xC9", "a||\xC9"},
      {"ended by the ESC of a colour", "x\x1b[0Mcd\x1b[1my", {"CD"},
       "x\x1b[MCD\x0e|\x1b[0;1;36;40my", "x|\x1b[0;1;36;40my"},
  };
  for (const auto& c : cases)
    for (const Charset charset : {Charset::kCp437, Charset::kUtf8}) {
      const std::string name = std::string(c.name) + (charset == Charset::kUtf8 ? ", utf8" : "");
      ExpectMusicCopy(c.run, c.played, c.drop, charset, AvatarMode::kByTerminal,
                      TerminalKind::kPlain, MusicMode::kByAvatar, name + ", by default");
      ExpectMusicCopy(c.run, c.played, c.drop, charset, AvatarMode::kByTerminal,
                      TerminalKind::kPlain, MusicMode::kDrop, name + ", dropped");
      ExpectMusicCopy(c.run, c.played, c.pass, charset, AvatarMode::kByTerminal,
                      TerminalKind::kPlain, MusicMode::kPass, name + ", passed");
    }
  // A UTF-8 caller's terminal is plain unless told: no music.
  ExpectMusicCopy("a\x1b[MC\x0e" "b", {"C"}, "a|b", Charset::kUtf8, AvatarMode::kByTerminal,
                  TerminalKind::kByCharset, MusicMode::kByAvatar, "utf8 by default");
  ExpectMusicCopy("a\x1b[MC\x0e" "b", {"C"}, "a\x1b[MC\x0e|b", Charset::kCp437,
                  AvatarMode::kByTerminal, TerminalKind::kByCharset, MusicMode::kByAvatar,
                  "cp437 by default");
}

}  // namespace
}  // namespace mivo
