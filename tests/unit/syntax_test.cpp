// The syntax layer alone: byte tables in, the events as a trace out, no
// screen. Each case also goes in one byte at a time and cut in two at every
// point, and must give the same trace (runs of text and sequence spans cut
// by a buffer's end are joined first).
#include "emulator/syntax.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace mivo {
namespace {

using namespace std::string_literals;

std::string Hex(const std::uint8_t* p, std::size_t n) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string s;
  for (std::size_t i = 0; i < n; ++i) {
    if (p[i] >= 32 && p[i] < 127 && p[i] != '\\') {
      s.push_back(static_cast<char>(p[i]));
    } else {
      s += "\\";
      s.push_back(kHex[p[i] >> 4]);
      s.push_back(kHex[p[i] & 15]);
    }
  }
  return s;
}

// Each event as a word; text and sequence bytes gathered until another
// event comes.
struct Trace {
  std::vector<std::string> events;
  std::string text, sequence;
  std::string wire;  // every byte as reported: must be the input
  std::vector<std::size_t> opens;  // where in it AVATAR commands and ^Y repeats opened
  std::vector<std::size_t> escapes;  // where in it escape sequences opened

  void Close() {
    if (!text.empty()) events.push_back("text(" + text + ")");
    if (!sequence.empty()) events.push_back("seq(" + sequence + ")");
    text.clear();
    sequence.clear();
  }
  void Add(const std::string& e) {
    Close();
    events.push_back(e);
  }
  void Text(const std::uint8_t* p, std::size_t n, std::size_t readable) {
    EXPECT_GE(n, 1u);
    EXPECT_GE(readable, n);
    for (std::size_t i = 0; i < n; ++i) EXPECT_GE(p[i], 32);
    if (!sequence.empty()) Close();
    text += Hex(p, n);
    wire.append(reinterpret_cast<const char*>(p), n);
  }
  void Control(std::uint8_t c) {
    Add("ctl(" + Hex(&c, 1) + ")");
    wire.push_back(static_cast<char>(c));
  }
  void Sequence(const std::uint8_t* p, std::size_t n) {
    if (!text.empty()) Close();
    sequence += Hex(p, n);
    wire.append(reinterpret_cast<const char*>(p), n);
  }
  void Csi(const syntax::CsiArgs& args, std::uint8_t final) {
    syntax::Params scratch;
    const syntax::Params* values = nullptr;
    const std::uint8_t count = args.Values(scratch, values);
    std::string e = "csi(";
    for (std::size_t i = 1; i <= count; ++i) e += (i > 1 ? ";" : "") + std::to_string((*values)[i]);
    Add(e + " " + static_cast<char>(final) + ")");
  }
  void AvatarOpens() { opens.push_back(wire.size()); }
  void EscapeOpens() { escapes.push_back(wire.size()); }
  void MusicBegins() { Add("music-begins"); }
  void MusicEnds() { Add("music-ends"); }
  void AvatarBegins(std::uint8_t command) { Add("avatar-begins(" + std::to_string(command) + ")"); }
  void Avatar(std::uint8_t command, const std::uint8_t* args, std::size_t n) {
    Add("avatar(" + std::to_string(command) + (n ? ":" + Hex(args, n) : "") + ")");
  }
  void AvatarPattern(const std::uint8_t* pattern, std::size_t n, std::uint8_t count) {
    Add("pattern(" + Hex(pattern, n) + " x" + std::to_string(count) + ")");
  }
  void Repeat(std::uint8_t ch, std::uint8_t count) {
    Add("repeat(" + Hex(&ch, 1) + " x" + std::to_string(count) + ")");
  }
  void Music(const CountedString& piece) { Add("music(" + piece.str() + ")"); }
  void Shown(const std::uint8_t* p, std::size_t n) { Add("shown(" + Hex(p, n) + ")"); }
};

struct Case {
  std::string input;
  std::vector<std::string> events;
  bool ground_after = true;
};

const Case kCases[] = {
    {"Hi \xC9\xCD", {"text(Hi \\C9\\CD)"}},
    {"a\r\n\x01\x07\t\x0c\x00"s,
     {"text(a)", "ctl(\\0D)", "ctl(\\0A)", "ctl(\\01)", "ctl(\\07)", "ctl(\\09)", "ctl(\\0C)",
      "ctl(\\00)"}},
    // CSI: parameters modulo 256, missing ones 0, an eleventh into the tenth.
    {"\x1b[1;31mX", {"seq(\\1B[1;31m)", "csi(1;31 m)", "text(X)"}},
    {"\x1b[m\x1b[;5H", {"seq(\\1B[m)", "csi(0 m)", "seq(\\1B[;5H)", "csi(0;5 H)"}},
    {"\x1b[300C", {"seq(\\1B[300C)", "csi(44 C)"}},
    {"\x1b[1;2;3;4;5;6;7;8;9;10;11m", {"seq(\\1B[1;2;3;4;5;6;7;8;9;10;11m)", "csi(1;2;3;4;5;6;7;8;9;243 m)"}},
    // A byte that is no final abandons the sequence; ESC inside shows "ESC [".
    {"\x1b[12xA", {"seq(\\1B[12x)", "text(A)"}},
    {"\x1b[12\x1b[0m", {"seq(\\1B[12)", "shown(\\1B[)", "seq(\\1B[0m)", "csi(0 m)"}},
    // ESC before a byte that opens nothing: both shown; ESC ESC; ESC FF.
    {"\x1bQ", {"seq(\\1BQ)", "shown(\\1BQ)"}},
    {"\x1b\x1b[2J", {"seq(\\1B)", "shown(\\1B)", "seq(\\1B[2J)", "csi(2 J)"}},
    {"\x1b\x0c", {"seq(\\1B)", "ctl(\\0C)"}},
    {"\x1b\x19" "A\x03", {"seq(\\1B\\19)", "shown(\\1B)", "seq(A\\03)", "repeat(A x3)"}},
    // ^Y and the AVATAR commands.
    {"\x19\xDB\x05", {"seq(\\19\\DB\\05)", "repeat(\\DB x5)"}},
    {"\x16\x01\x1e", {"seq(\\16\\01)", "avatar-begins(1)", "seq(\\1E)", "avatar(1:\\1E)"}},
    {"\x16\x08\x05\x0a", {"seq(\\16\\08)", "avatar-begins(8)", "seq(\\05\\0A)", "avatar(8:\\05\\0A)"}},
    {"\x16Z\x16\x07", {"seq(\\16Z\\16\\07)", "avatar(7)"}},
    {"\x16\x0a\x01\x02\x03\x04\x05",
     {"seq(\\16\\0A)", "avatar-begins(10)", "seq(\\01\\02\\03\\04\\05)",
      "avatar(10:\\01\\02\\03\\04\\05)"}},
    {"\x16\x0d\x1f*\x02\x03", {"seq(\\16\\0D)", "avatar-begins(13)", "seq(\\1F*\\02\\03)", "avatar(13:\\1F*\\02\\03)"}},
    {"\x16\x19\x01" "ab\x03", {"seq(\\16\\19)", "avatar-begins(25)", "seq(\\01ab\\03)", "pattern(ab x3)"}},
    // Music: ESC [ M alone opens it, F or B dropped, lower case raised, CR
    // ends a piece, ^N or any other byte the string; ESC [ 0 ; M is a command.
    {"\x1b[MFcde\x0eX",
     {"seq(\\1B[M)", "music-begins", "seq(Fcde\\0E)", "music(CDE)", "music-ends", "text(X)"}},
    {"\x1b[0Mab\rcd\n",
     {"seq(\\1B[0M)", "music-begins", "seq(ab\\0D)", "music(AB)", "seq(cd\\0A)"}, false},
    {"\x1b[MT120zQ",
     {"seq(\\1B[M)", "music-begins", "seq(T120z)", "music(T120)", "music-ends", "text(Q)"}},
    // An ESC ends the string and opens the next sequence.
    {"\x1b[Mc\x1b[1m",
     {"seq(\\1B[M)", "music-begins", "seq(c)", "music(C)", "music-ends", "seq(\\1B[1m)",
      "csi(1 m)"}},
    {"\x1b[M\x1b[M\x0e", {"seq(\\1B[M)", "music-begins", "music-ends", "seq(\\1B[M)",
                          "music-begins", "seq(\\0E)", "music-ends"}},
    {"\x1b[0;M", {"seq(\\1B[0;M)", "csi(0;0 M)"}},
    // Open at the end.
    {"\x1b[5", {"seq(\\1B[5)"}, false},
    {"\x16", {"seq(\\16)"}, false},
};

Trace Fed(const std::string& input, const std::vector<std::size_t>& cuts, bool& ground) {
  Syntax syntax;
  Trace trace;
  const auto* p = reinterpret_cast<const std::uint8_t*>(input.data());
  std::size_t at = 0;
  for (std::size_t cut : cuts) {
    syntax.Feed(p + at, cut - at, trace);
    at = cut;
  }
  syntax.Feed(p + at, input.size() - at, trace);
  trace.Close();
  EXPECT_EQ(trace.wire, input);
  ground = syntax.InGround();
  return trace;
}

std::vector<std::string> Events(const std::string& input, const std::vector<std::size_t>& cuts,
                                bool& ground) {
  return Fed(input, cuts, ground).events;
}

TEST(SyntaxTest, BytesToEvents) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(::testing::PrintToString(c.input));
    bool ground = false;
    EXPECT_EQ(Events(c.input, {}, ground), c.events);
    EXPECT_EQ(ground, c.ground_after);
    std::vector<std::size_t> each;
    for (std::size_t i = 1; i < c.input.size(); ++i) each.push_back(i);
    EXPECT_EQ(Events(c.input, each, ground), c.events) << "byte by byte";
    for (std::size_t i = 1; i < c.input.size(); ++i)
      EXPECT_EQ(Events(c.input, {i}, ground), c.events) << "cut at " << i;
  }
}

// Where runs and parameters end is found for blocks of bytes at a time:
// every length and place about the blocks' edges gives the same events.
TEST(SyntaxTest, RunsAndParametersAcrossBlockEdges) {
  for (const std::size_t lead : {0, 1, 62, 63, 64, 65, 127, 128, 255, 256, 257, 300, 4100}) {
    for (const std::size_t digits : {1, 14, 15, 16, 63, 64, 65, 130}) {
      const std::string ones(digits, '1');
      const std::string trail(lead % 70 + 1, 'B');
      const std::string input = std::string(lead, 'A') + "\x1b[" + ones + "m" + trail + "\r";
      std::uint8_t value = 0;
      for (std::size_t i = 0; i < digits; ++i) value = static_cast<std::uint8_t>(value * 10 + 1);
      std::vector<std::string> expected;
      if (lead > 0) expected.push_back("text(" + std::string(lead, 'A') + ")");
      expected.push_back("seq(\\1B[" + ones + "m)");
      expected.push_back("csi(" + std::to_string(value) + " m)");
      expected.push_back("text(" + trail + ")");
      expected.push_back("ctl(\\0D)");
      SCOPED_TRACE(::testing::Message() << lead << " bytes, then " << digits << " digits");
      bool ground = false;
      EXPECT_EQ(Events(input, {}, ground), expected);
      EXPECT_EQ(Events(input, {lead + 1}, ground), expected) << "cut after the ESC";
      EXPECT_EQ(Events(input, {lead + 2 + digits / 2}, ground), expected) << "cut in the digits";
    }
  }
}

// An AVATAR command or ^Y repeat opens at its first byte, fed whole, byte by
// byte or cut anywhere; nowhere else (arguments, a command awaited, a CSI or
// music string that a ^V or ^Y ends). MayOpenAvatar says so of every piece
// in which one opens.
TEST(SyntaxTest, AvatarOpensAtItsFirstByte) {
  const struct {
    std::string input;
    std::vector<std::size_t> opens;
  } cases[] = {
      {"A\x19\xDB\x05"
       "B",
       {1}},
      {"\x16\x01\x1e\x16\x07", {0, 3}},
      {"\x1b\x19"
       "A\x03",
       {1}},
      {"\x1b\x16\x07", {1}},
      {"\x16\x16\x07", {0}},
      {"\x16\x08\x19\x16", {0}},
      {"\x19\x16\x19\x19x\x01", {0, 3}},
      {"\x16\x19\x01\x16\x19\x02", {0}},
      {"\x1b[1\x16"
       "A",
       {}},
      {"\x1b[MC\x19"
       "A",
       {}},
      {"text\r\n\x1b[1m\x0c", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.input));
    bool ground = false;
    EXPECT_EQ(Fed(c.input, {}, ground).opens, c.opens);
    std::vector<std::size_t> each;
    for (std::size_t i = 1; i < c.input.size(); ++i) each.push_back(i);
    EXPECT_EQ(Fed(c.input, each, ground).opens, c.opens) << "byte by byte";
    for (std::size_t i = 1; i < c.input.size(); ++i)
      EXPECT_EQ(Fed(c.input, {i}, ground).opens, c.opens) << "cut at " << i;
    const auto* p = reinterpret_cast<const std::uint8_t*>(c.input.data());
    EXPECT_EQ(syntax::MayOpenAvatar(p, c.input.size()),
              c.input.find_first_of("\x16\x19") != std::string::npos);
  }
  for (const Case& c : kCases) {
    bool ground = false;
    if (Fed(c.input, {}, ground).opens.empty()) continue;
    EXPECT_TRUE(syntax::MayOpenAvatar(reinterpret_cast<const std::uint8_t*>(c.input.data()),
                                      c.input.size()))
        << ::testing::PrintToString(c.input);
  }
}

// An escape sequence opens at each ESC that starts one (in Ground, after an
// ESC shown, in a CSI's parameters, at the end of a music string), whole,
// byte by byte or cut anywhere; never at an ESC that is an AVATAR argument,
// a ^Y glyph or a byte after ^V that names no command. InEscape holds until
// the sequence says what it is.
TEST(SyntaxTest, EscapeOpensAtEachEscThatStartsOne) {
  const struct {
    std::string input;
    std::vector<std::size_t> escapes;
    bool in_escape;
  } cases[] = {
      {"\x1b[1mA\x1b[2J", {0, 5}, false},
      {"\x1b\x1b[M", {0, 1}, false},
      {"\x1b[12\x1b[0m", {0, 4}, false},
      {"\x1b[Mcd\x1b[1", {0, 5}, true},
      {"\x16\x01\x1b\x1b", {3}, true},
      {"\x16\x1b\x07\x19\x1b\x03", {}, false},
      {"A\x1b", {1}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.input));
    std::vector<std::vector<std::size_t>> cuts = {{}};
    std::vector<std::size_t> each;
    for (std::size_t i = 1; i < c.input.size(); ++i) {
      each.push_back(i);
      cuts.push_back({i});
    }
    cuts.push_back(each);
    for (const std::vector<std::size_t>& cut : cuts) {
      bool ground = false;
      EXPECT_EQ(Fed(c.input, cut, ground).escapes, c.escapes) << ::testing::PrintToString(cut);
    }
    Syntax syntax;
    Trace trace;
    syntax.Feed(reinterpret_cast<const std::uint8_t*>(c.input.data()), c.input.size(), trace);
    EXPECT_EQ(syntax.InEscape(), c.in_escape);
  }
}

TEST(SyntaxTest, MusicComesInPiecesOf121) {
  const std::string notes(250, 'C');
  bool ground = false;
  const auto events = Events("\x1b[M" + notes + "\x0e", {}, ground);
  ASSERT_EQ(events.size(), 9u);
  EXPECT_EQ(events[1], "music-begins");
  EXPECT_EQ(events[3], "music(" + std::string(121, 'C') + ")");
  EXPECT_EQ(events[5], "music(" + std::string(121, 'C') + ")");
  EXPECT_EQ(events[7], "music(CCCCCCCC)");
  EXPECT_EQ(events[8], "music-ends");
}

}  // namespace
}  // namespace mivo
