// The caller's character set: the UTF-8 copy from the emulator's own pass
// against the emulator's states and glyph rule (whole, byte by byte, cut at
// random points; music holding back what follows it), translation tables
// split at every byte, UTF-8 keys, and the link with the terminal's answer
// to the auto probe.
#include "doorlink/charset.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "base/cp437.h"
#include "doorlink/output_channel.h"
#include "emulator/glyph_rules.h"
#include "support/emulator_rig.h"
#include "support/fake_link.h"
#include "support/hot_bytes.h"

namespace mivo {
namespace {

using namespace std::string_literals;
using testing::FakeLink;

// What the emulator draws from Ground, less the console's own controls
// (BEL, BS, LF, CR).
bool DrawnFromGround(std::uint8_t b) {
  // These four codes act on the console instead of drawing, so they are taken out here and the
  // test expects them to pass through as single bytes.
  return glyph_rules::IsGroundText(b) && b != 7 && b != 8 && b != 10 && b != 13;
}

// Streams that reach every state: sequences, music, AVATAR commands and
// their arguments, glyphs of every kind; a random byte now and then.
std::string RandomStream(std::mt19937& random) {
  const std::size_t length = 1 + random() % 120;
  return testing::HotStream(random, length, 8, 12);
}

// What the caller is sent for stream, one byte at a time beside the
// emulator: a glyph's UTF-8 where the emulator draws it from Ground.
std::string ByteByByte(const std::string& stream) {
  testing::EmulatorRig rig;
  std::string out;
  for (char c : stream) {
    const auto b = static_cast<std::uint8_t>(c);
    const bool glyph = rig.emu.InGround() && DrawnFromGround(b);
    out += glyph ? std::string(Cp437ToUtf8(b)) : std::string(1, c);
    rig.emu.EmulatorPutChar(b);
  }
  return out;
}

// A UTF-8 caller's copy comes from the emulator's own pass over each run
// (OutputChannel, AVATAR commands as they are): the same bytes as byte by
// byte beside the emulator, and the same screen, whether the stream comes
// whole, a byte at a time (the emulator's byte path), or cut anywhere (as a
// page's blocks cut it, empty pieces among them).
TEST(CallersUtf8CopyTest, FollowsTheEmulatorHoweverTheStreamIsCut) {
  std::mt19937 random(11);
  for (int run = 0; run < 3000; ++run) {
    const std::string stream = RandomStream(random);
    const std::string expected = ByteByByte(stream);
    testing::EmulatorRig each;
    each.PutEach(stream);
    const std::function<std::size_t()> cuts[] = {
        [&] { return stream.size(); },
        [] { return std::size_t{1}; },
        [&] { return 1 + random() % 12; },
        [&] { return random() % 14; },
    };
    for (const auto& cut : cuts) {
      testing::ChannelRig r(Charset::kUtf8, testing::EmulatorRig::Start::kBlank, AvatarMode::kPass);
      for (std::size_t at = 0; at < stream.size();) {
        const std::size_t n = std::min(stream.size() - at, cut());
        r.output.SendBoth(reinterpret_cast<const std::uint8_t*>(stream.data()) + at, n);
        at += n;
      }
      ASSERT_EQ(r.Sent(), expected) << "run " << run << ", cut " << (&cut - cuts);
      ASSERT_TRUE(r.rig.Snap() == each.Snap()) << "run " << run << ", cut " << (&cut - cuts);
    }
  }
}

// While a piece of music plays, a UTF-8 caller has been sent the run up to
// the piece's end, translated, and nothing after it.
TEST(CallersUtf8CopyTest, MusicHoldsBackWhatFollowsIt) {
  // A BBS terminal's caller, who is sent the music.
  testing::ChannelRig rig(Charset::kUtf8, testing::EmulatorRig::Start::kBlank, AvatarMode::kAnsi,
                          TerminalKind::kBbs, MusicMode::kPass);
  const testing::RecordingMusic& sink = rig.rig.music;
  const std::string run = "\xC9\x1B[MT120cde\rfg\x0E\xCD";
  rig.output.SendBoth(reinterpret_cast<const std::uint8_t*>(run.data()), run.size());
  EXPECT_EQ(sink.played, (std::vector<std::string>{"T120CDE", "FG"}));
  EXPECT_EQ(sink.caller_had,
            (std::vector<std::string>{"\u2554\x1B[MT120cde\r", "\u2554\x1B[MT120cde\rfg\x0E"}));
  EXPECT_EQ(rig.opener.link.sent, "\u2554\x1B[MT120cde\rfg\x0E\u2550");
}

TEST(CallersUtf8CopyTest, Tables) {
  const struct {
    const char* name;
    std::string in, out;
  } cases[] = {
      {"box art", "\xC9\xCD\xCD\xBB", "\u2554\u2550\u2550\u2557"},
      {"the title's sharp s", "v1.2\xE1" "2", "v1.2\u00DF" "2"},
      {"colours unchanged", "\x1B[0;1;31mA\x1B[5;10H\xDB", "\x1B[0;1;31mA\x1B[5;10H\u2588"},
      {"control codes as PC symbols", "\x01\x02\x7F", "\u263A\u263B\u2302"},
      {"NUL a blank", "\x00"s, " "},
      {"console controls unchanged", "\r\n\x07\x08\t\x0C", "\r\n\x07\x08\t\x0C"},
      {"music unchanged, text after it translated", "\x1B[MFT120 O3 C#D\x0E\xC9",
       "\x1B[MFT120 O3 C#D\x0E\u2554"},
      {"music ended by a byte outside it", "\x1B[MCDE\xC9\xC9", "\x1B[MCDE\xC9\u2554"},
      {"music across lines", "\x1B[MC\r\nD\x0E\xB0", "\x1B[MC\r\nD\x0E\u2591"},
      {"ESC[2M is no music", "\x1B[2MC\xB0", "\x1B[2MC\u2591"},
      {"AVATAR attribute byte unchanged", "\x16\x01\xC9\xC9", "\x16\x01\xC9\u2554"},
      {"AVATAR position bytes unchanged", "\x16\x08\xCD\xCD\xCD", "\x16\x08\xCD\xCD\u2550"},
      {"AVATAR repeat unchanged", "\x19\xC9\x05\xC9", "\x19\xC9\x05\u2554"},
      {"AVATAR fill area unchanged", "\x16\x0D\x1F\xB1\x02\x03\xB1", "\x16\x0D\x1F\xB1\x02\x03\u2592"},
      {"AVATAR pattern unchanged", "\x16\x19\x01\xC9\xCD\x03\xBB", "\x16\x19\x01\xC9\xCD\x03\u2557"},
      {"unknown AVATAR byte waits for a command", "\x16\xC9\x02\xC9", "\x16\xC9\x02\u2554"},
  };
  for (const auto& c : cases) {
    for (std::size_t split = 0; split <= c.in.size(); ++split) {
      SCOPED_TRACE(std::string(c.name) + ", split at " + std::to_string(split));
      testing::ChannelRig r(Charset::kUtf8, testing::EmulatorRig::Start::kBlank, AvatarMode::kPass);
      r.Send(c.in.substr(0, split));
      r.Send(c.in.substr(split));
      EXPECT_EQ(r.Sent(), c.out);
    }
  }
}

TEST(Utf8KeyReaderTest, OneKeyPerCharacter) {
  constexpr std::uint8_t kSub = Utf8KeyReader::kNoGlyph;
  // A character without a CP437 glyph, or one that is malformed, still gives a key, kNoGlyph. The
  // exception is a character cut short by a new one: in C3 'C' the C3 vanishes and 'C' is read as
  // itself. C0 80 counts as two bad bytes, while E0 80 80 counts as one bad character.
  const struct {
    const char* name;
    std::string in;
    std::vector<std::uint8_t> keys;
  } cases[] = {
      {"ASCII", "Cd\r\x1B[A", {'C', 'd', '\r', 0x1B, '[', 'A'}},
      {"e acute", "\xC3\xA9", {0x82}},
      {"sharp s and a box corner", "\xC3\x9F\xE2\x95\x94", {0xE1, 0xC9}},
      {"euro sign: no CP437 glyph", "\xE2\x82\xAC", {kSub}},
      {"four bytes", "\xF0\x9F\x98\x80" "C", {kSub, 'C'}},
      {"a continuation byte alone", "\x80" "C", {kSub, 'C'}},
      {"overlong", "\xC0\x80", {kSub, kSub}},
      {"overlong three bytes", "\xE0\x80\x80", {kSub}},
      {"surrogate", "\xED\xA0\x80", {kSub}},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", {kSub}},
      {"cut short by a new character", "\xC3" "C\xE2\x95" "D", {'C', 'D'}},
      {"FF", "\xFF", {kSub}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Utf8KeyReader reader;
    std::vector<std::uint8_t> keys;
    // Feed gives nothing until a character is complete, so C3 9F adds no key at C3 and the key E1
    // at 9F.
    for (char b : c.in)
      if (const auto key = reader.Feed(static_cast<std::uint8_t>(b))) keys.push_back(*key);
    EXPECT_EQ(keys, c.keys);
  }
}

// Asks for the cursor position, writes the two bytes of one accented letter, and asks again. A
// terminal that reads UTF-8 has moved one column between the two reports, one that shows each byte
// as a glyph has moved two.
const std::string kProbe = "\x1B[6n\xC3\xA9\x1B[6n";

struct LinkRig {
  explicit LinkRig(bool utf8 = false) {
    auto owned = std::make_unique<FakeLink>();
    // The plain pointer is taken before ownership moves into the link. It stays good only as long
    // as link lives.
    inner = owned.get();
    link = std::make_unique<CharsetLink>(std::move(owned), utf8);
  }
  // Reads only while a key is ready, so it cannot block on the fake's empty input.
  std::string Drain() {
    std::string keys;
    while (link->CharReady()) keys.push_back(static_cast<char>(link->ReadChar()));
    return keys;
  }
  FakeLink* inner;
  std::unique_ptr<CharsetLink> link;
};

TEST(CharsetLinkTest, ProbeAnswers) {
  const struct {
    const char* name;
    std::string answer;  // what the terminal has sent when it is asked
    bool utf8;
    std::string keys;
  } cases[] = {
      {"one column apart", "\x1B[5;1R\x1B[5;2R", true, ""},
      {"two columns apart", "\x1B[5;1R\x1B[5;3R", false, ""},
      {"keys around the reports kept", "C\x1B[12;40R\x1B[A\x1B[12;41R\r", true, "C\x1B[A\r"},
      {"keys typed as UTF-8 kept as one key each", "\x1B[1;1R\xC3\xA9\x1B[1;2R", true, "\x82"},
      {"no report but look-alikes", "\x1B[5;1X\x1B[;R", false, "\x1B[5;1X\x1B[;R"},
      {"other rows", "\x1B[5;1R\x1B[6;2R", false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LinkRig rig;
    rig.inner->Type(c.answer);
    rig.link->Probe();
    EXPECT_EQ(rig.inner->sent, kProbe);
    EXPECT_EQ(rig.inner->flushed, kProbe.size());
    EXPECT_EQ(rig.link->ReadsUtf8(), c.utf8);
    EXPECT_EQ(rig.Drain(), c.keys);
  }
}

TEST(CharsetLinkTest, NoAnswerMeansCp437AndALateReportIsDropped) {
  LinkRig rig;
  rig.inner->Type("C");
  rig.link->Probe();  // waits its second
  EXPECT_FALSE(rig.link->ReadsUtf8());
  EXPECT_EQ(rig.Drain(), "C");
  rig.inner->Type("\x1B[3;1R\x1B[3;2RD\x1B");
  EXPECT_EQ(rig.Drain(), "D\x1B");  // a lone ESC stands alone
  rig.inner->Type("\x1B[3;1R");     // both reports were dropped: this is keys
  EXPECT_EQ(rig.Drain(), "\x1B[3;1R");
}

// The door's output reaches the link as the caller reads it (translated in
// the emulator's pass): it goes on unchanged.
TEST(CharsetLinkTest, Utf8LinkPassesOutputOnAndReadsKeys) {
  LinkRig rig(/*utf8=*/true);
  EXPECT_TRUE(rig.link->ReadsUtf8());
  const std::string page = "\x1B[1;33m\u2554\u2550\u2557\xC9";
  rig.link->Send(reinterpret_cast<const std::uint8_t*>(page.data()), page.size());
  EXPECT_EQ(rig.inner->sent, page);
  rig.inner->Type("\xC3");
  EXPECT_FALSE(rig.link->CharReady());
  rig.inner->on_block = [&] { rig.inner->Type("\x9F"); };
  EXPECT_EQ(rig.link->ReadChar(), 0xE1);
}

TEST(CharsetLinkTest, WithCharset) {
  testing::FakeLinkOpener fake;
  std::string error;
  fake.link.Type("\x1B[1;5R\x1B[1;6R");
  std::unique_ptr<Link> link = WithCharset(fake.Opener(), Charset::kAuto)(1, &error);
  ASSERT_NE(link, nullptr);
  EXPECT_EQ(fake.link.sent, kProbe);
  EXPECT_TRUE(link->ReadsUtf8());
  EXPECT_FALSE(WithCharset(fake.Opener(), Charset::kCp437)(1, &error)->ReadsUtf8());
}

}  // namespace
}  // namespace mivo
