// The telnet layer: the caller's bytes to data and answers, the door's bytes
// to the wire, from tables; and the link wrapper, with every table's input
// split at every byte.
#include "doorlink/telnet.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>

#include "support/fake_link.h"

namespace mivo {
namespace {

using testing::FakeLink;
using namespace std::string_literals;

// In order: WILL ECHO (1), WILL SUPPRESS-GO-AHEAD (3), WILL BINARY (0) and DO BINARY. The s suffix
// keeps the zero bytes; a plain literal would end at the first one.
const std::string kOffers = "\xFF\xFB\x01\xFF\xFB\x03\xFF\xFB\x00\xFF\xFD\x00"s;

std::string Str(const TelnetProtocol::Bytes& b) { return std::string(b.begin(), b.end()); }

struct Received {
  std::string data, answers;
};

// Feeds one byte at a time: Receive returns a data byte or nothing, and appends its answers to
// out. The parser's state stays in p, so input may stop in the middle of a command and go on in
// the next call.
Received ReceiveAll(TelnetProtocol& p, const std::string& input) {
  Received r;
  TelnetProtocol::Bytes out;
  for (char c : input)
    if (const auto byte = p.Receive(static_cast<std::uint8_t>(c), out)) r.data.push_back(static_cast<char>(*byte));
  r.answers = Str(out);
  return r;
}

struct ReceiveCase {
  const char* name;
  std::string input;    // from the caller, after our offers
  std::string data;     // what the door reads
  std::string answers;  // what goes back
};

// Literals are split, as in "\xFF" "A", because a hex escape swallows every hex digit that follows
// it. In "offer refused", DONT 01 turns our offer down silently, so the later DO 01 is a new
// request and gets WILL 01. In the last case the CR belongs to the subnegotiation, so the LF after
// it is no second half of a CR LF and stays data.
const ReceiveCase kReceiveCases[] = {
    {"plain keys", "CD\r", "CD\r", ""},
    {"CR LF is one CR", "\r\nC", "\rC", ""},
    {"CR NUL is one CR", "\r\0C"s, "\rC", ""},
    {"CR CR LF", "\r\r\n", "\r\r", ""},
    {"CR then another byte", "\rX", "\rX", ""},
    {"IAC IAC is FF", "\xFF\xFF" "A", "\xFF" "A", ""},
    {"IAC IAC after CR", "\r\xFF\xFF", "\r\xFF", ""},
    {"NOP, GA, AYT, BRK dropped", "A\xFF\xF1" "B\xFF\xF9" "C\xFF\xF6\xFF\xF3" "D", "ABCD", ""},
    {"our offers accepted: no answer",
     "\xFF\xFD\x01\xFF\xFD\x03\xFF\xFD\x00\xFF\xFB\x00"s, "", ""},
    {"an accepted offer asked again: no answer", "\xFF\xFD\x01\xFF\xFD\x01", "", ""},
    {"DO of what we do not do", "\xFF\xFD\x18", "", "\xFF\xFC\x18"},
    {"WILL of what we do not take", "\xFF\xFB\x1F", "", "\xFF\xFE\x1F"},
    {"WILL SGA taken", "\xFF\xFB\x03", "", "\xFF\xFD\x03"},
    {"WONT and DONT in state no: never answered", "\xFF\xFC\x18\xFF\xFE\x18", "", ""},
    {"refused twice, answered twice", "\xFF\xFD\x18\xFF\xFD\x18", "", "\xFF\xFC\x18\xFF\xFC\x18"},
    {"offer refused: no answer, then asked for", "\xFF\xFE\x01\xFF\xFD\x01", "",
     "\xFF\xFB\x01"},
    {"option on, then off", "\xFF\xFD\x01\xFF\xFE\x01", "", "\xFF\xFC\x01"},
    {"DO BINARY refused by WONT: no answer", "\xFF\xFC\x00"s, "", ""},
    {"stock client's start",
     "\xFF\xFD\x26\xFF\xFB\x26\xFF\xFD\x03\xFF\xFB\x18\xFF\xFB\x1F", "",
     "\xFF\xFC\x26\xFF\xFE\x26\xFF\xFE\x18\xFF\xFE\x1F"},
    {"commands between keys", "A\xFF\xFD\x18" "B", "AB", "\xFF\xFC\x18"},
    {"subnegotiation removed", "A\xFF\xFA\x18\x00xterm\xFF\xF0"s "B", "AB", ""},
    {"IAC IAC inside a subnegotiation", "\xFF\xFA\x18\xFF\xFF\xFF\xF0" "B", "B", ""},
    {"subnegotiation ended by another command", "\xFF\xFA\x1F" "ab\xFF\xFD\x18" "C", "C",
     "\xFF\xFC\x18"},
    {"CR inside a subnegotiation", "\xFF\xFA\x18\r\n\xFF\xF0\n", "\n", ""},
};

TEST(TelnetProtocolTest, Receive) {
  for (const ReceiveCase& c : kReceiveCases) {
    SCOPED_TRACE(c.name);
    // A new protocol for each case, since option states and a pending CR would carry over into the
    // next one.
    TelnetProtocol p;
    TelnetProtocol::Bytes offers;
    // Start has to come before the input: it is what makes DO 01 the acceptance of an offer, which
    // needs no answer, rather than a request.
    p.Start(offers);
    EXPECT_EQ(Str(offers), kOffers);
    const Received r = ReceiveAll(p, c.input);
    EXPECT_EQ(r.data, c.data);
    EXPECT_EQ(r.answers, c.answers);
  }
}

// An offer alone switches nothing on; the caller's agreement does. BINARY has a state for each
// direction: DO and DONT 00 set what we send, WILL and WONT 00 what we receive.
TEST(TelnetProtocolTest, OptionStates) {
  TelnetProtocol p;
  TelnetProtocol::Bytes out;
  p.Start(out);
  EXPECT_FALSE(p.Echoing());
  EXPECT_FALSE(p.SendingBinary());
  ReceiveAll(p, "\xFF\xFD\x01\xFF\xFD\x00\xFF\xFB\x00"s);
  EXPECT_TRUE(p.Echoing());
  EXPECT_TRUE(p.SendingBinary());
  EXPECT_TRUE(p.ReceivingBinary());
  ReceiveAll(p, "\xFF\xFE\x00\xFF\xFC\x00"s);
  EXPECT_FALSE(p.SendingBinary());
  EXPECT_FALSE(p.ReceivingBinary());
}

TEST(TelnetProtocolTest, EndlessSubnegotiationCostsNothing) {
  TelnetProtocol p;
  TelnetProtocol::Bytes out;
  p.Start(out);
  // Drops the offers, so that the check for an empty out at the end sees answers only.
  out.clear();
  ReceiveAll(p, "\xFF\xFA\x18");
  // i % 255 runs from 0 to 254 and so leaves out FF, the one byte that could begin the end of the
  // subnegotiation. ASSERT stops at the first failure instead of reporting some four million.
  for (int i = 0; i < (4 << 20); ++i)
    ASSERT_FALSE(p.Receive(static_cast<std::uint8_t>(i % 255), out).has_value());
  EXPECT_EQ(ReceiveAll(p, "\xFF\xF0" "C").data, "C");
  EXPECT_TRUE(out.empty());
}

struct SendCase {
  const char* name;
  bool binary;  // after the caller's DO BINARY
  // Each element is a Send call of its own, so a CR and the byte that decides its fate can arrive
  // in different calls.
  std::vector<std::string> sends;
  std::string wire;  // after EndOfOutput
};

// For "a\r" then "\nb" the LF completes the pair and no NUL is added. For "\r" then FF the CR
// turns out to be alone, so the wire gets 0D 00 and then the doubled FF.
const SendCase kSendCases[] = {
    {"text", false, {"abc"}, "abc"},
    {"FF doubled", false, {"\xFF\x1B[0m\xFF"}, "\xFF\xFF\x1B[0m\xFF\xFF"},
    {"CR LF kept", false, {"a\r\nb"}, "a\r\nb"},
    {"lone CR gets NUL", false, {"a\rb"}, "a\r\0b"s},
    {"CR LF, then a lone CR", false, {"a\r\nb\rc"}, "a\r\nb\r\0c"s},
    {"CR CR LF", false, {"\r\r\n"}, "\r\0\r\n"s},
    {"CR at the end held", false, {"a\r"}, "a\r\0"s},
    {"CR and LF in two sends", false, {"a\r", "\nb"}, "a\r\nb"},
    {"CR and FF in two sends", false, {"\r", "\xFF"}, "\r\0\xFF\xFF"s},
    {"binary: lone CR as it is", true, {"a\rb\r"}, "a\rb\r"},
    {"binary: FF still doubled", true, {"\xFF"}, "\xFF\xFF"},
};

TEST(TelnetProtocolTest, Send) {
  for (const SendCase& c : kSendCases) {
    SCOPED_TRACE(c.name);
    TelnetProtocol p;
    TelnetProtocol::Bytes out;
    p.Start(out);
    // DO BINARY accepts the offer made by Start, which turns binary sending on; from then on a
    // lone CR needs no NUL.
    if (c.binary) ReceiveAll(p, "\xFF\xFD\x00"s);
    out.clear();
    for (const std::string& s : c.sends)
      p.Send(reinterpret_cast<const std::uint8_t*>(s.data()), s.size(), out);
    // With no more output to come, a CR still held cannot be followed by LF, so here it goes out
    // as CR NUL, or as a bare CR in binary.
    p.EndOfOutput(out);
    EXPECT_EQ(Str(out), c.wire);
  }
}

void SendText(Link& link, const std::string& text) {
  link.Send(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

struct LinkRig {
  explicit LinkRig(TelnetMode mode = TelnetMode::kOffer) {
    auto owned = std::make_unique<FakeLink>();
    // Taken before the move: the TelnetLink owns the fake from then on, and inner is valid only
    // while link lives.
    inner = owned.get();
    link = std::make_unique<TelnetLink>(std::move(owned), mode);
  }
  // Reads every data byte that is there without blocking.
  std::string Drain() {
    std::string data;
    while (link->CharReady()) data.push_back(static_cast<char>(link->ReadChar()));
    return data;
  }
  FakeLink* inner;
  std::unique_ptr<TelnetLink> link;
};

TEST(TelnetLinkTest, OffersGoOutAtOnce) {
  LinkRig rig;
  EXPECT_EQ(rig.inner->sent, kOffers);
  EXPECT_EQ(rig.inner->flushed, kOffers.size());
}

TEST(TelnetLinkTest, EveryCaseSplitAtEveryByte) {
  for (const ReceiveCase& c : kReceiveCases) {
    // Both ends are included, so the whole input also arrives in one piece. Splitting "\r\nC"
    // after one byte delivers the CR first, and the LF that comes later must still be dropped.
    for (std::size_t split = 0; split <= c.input.size(); ++split) {
      SCOPED_TRACE(std::string(c.name) + ", split at " + std::to_string(split));
      LinkRig rig;
      rig.inner->Type(c.input.substr(0, split));
      std::string data = rig.Drain();
      rig.inner->Type(c.input.substr(split));
      data += rig.Drain();
      EXPECT_EQ(data, c.data);
      EXPECT_EQ(rig.inner->sent, kOffers + c.answers);
      // Answers are never left in a buffer.
      EXPECT_EQ(rig.inner->flushed, rig.inner->sent.size());
      // Half a command is taken from the inner link as well; the wrapper remembers it until the
      // rest arrives.
      EXPECT_TRUE(rig.inner->input.empty());
    }
  }
}

TEST(TelnetLinkTest, ReadCharWaitsPastCommands) {
  LinkRig rig;
  // A refused request, then a subnegotiation without its end: bytes are waiting, but none of them
  // is data.
  rig.inner->Type("\xFF\xFD\x18\xFF\xFA\x18xx");
  EXPECT_FALSE(rig.link->CharReady());
  EXPECT_TRUE(rig.inner->input.empty());
  // The end of the subnegotiation and the key arrive only when the read has to wait, so ReadChar
  // must go on past the commands until it has a data byte.
  rig.inner->on_block = [&] {
    rig.inner->on_block = nullptr;
    rig.inner->Type("\xFF\xF0" "C");
  };
  EXPECT_EQ(rig.link->ReadChar(), 'C');
  EXPECT_EQ(rig.inner->sent, kOffers + "\xFF\xFC\x18");
}

TEST(TelnetLinkTest, SendEscapesAndFlushEndsAHeldCr) {
  LinkRig rig;
  const std::string page = std::string(40000, 'x') + "\xFF\r";
  rig.link->Send(reinterpret_cast<const std::uint8_t*>(page.data()), page.size());
  // The FF is doubled at once, but the CR is missing here: whether it needs a NUL is not known
  // until another byte or a flush comes.
  EXPECT_EQ(rig.inner->sent, kOffers + std::string(40000, 'x') + "\xFF\xFF");
  rig.link->Flush();
  EXPECT_EQ(rig.inner->sent, kOffers + std::string(40000, 'x') + "\xFF\xFF\r\0"s);
  EXPECT_EQ(rig.inner->flushed, rig.inner->sent.size());
}

// The link sends what needs no care without copying it: the same wire.
TEST(TelnetLinkTest, SendsWhatTheProtocolSends) {
  for (const SendCase& c : kSendCases) {
    SCOPED_TRACE(c.name);
    LinkRig rig;
    if (c.binary) {
      rig.inner->Type("\xFF\xFD\x00"s);
      // The link learns of the caller's DO BINARY only by reading it, so this has to come before
      // the output. Accepting an offer sends nothing, so the wire expected below is the same sum
      // for both modes.
      rig.Drain();
    }
    for (const std::string& s : c.sends) SendText(*rig.link, s);
    rig.link->Flush();
    EXPECT_EQ(rig.inner->sent, kOffers + c.wire);
  }
}

// On a connection the BBS has negotiated: nothing of ours first, the
// caller's commands answered and removed, FF doubled, CR NUL.
TEST(TelnetLinkTest, AnsweringOnlySendsNoOffers) {
  LinkRig rig(TelnetMode::kAnswer);
  EXPECT_EQ(rig.inner->sent, "");
  rig.inner->Type("\xFF\xFD\x18" "A\xFF\xFF\r\0"s);
  EXPECT_EQ(rig.Drain(), "A\xFF\r");
  EXPECT_EQ(rig.inner->sent, "\xFF\xFC\x18");
  SendText(*rig.link, "\xFF\r");
  rig.link->Flush();
  EXPECT_EQ(rig.inner->sent, "\xFF\xFC\x18\xFF\xFF\r\0"s);
}

TEST(TelnetLinkTest, WithTelnetWrapsWhatTheOpenerOpens) {
  // The s on the empty strings gives every pair the same type, which the braced list needs.
  for (const auto& [mode, start] : {std::pair{TelnetMode::kOffer, kOffers},
                                    std::pair{TelnetMode::kAnswer, ""s},
                                    std::pair{TelnetMode::kRaw, ""s}}) {
    testing::FakeLinkOpener fake;
    LinkOpener opener = WithTelnet(fake.Opener(), mode);
    std::string error;
    std::unique_ptr<Link> link = opener(1, &error);
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(fake.link.sent, start);
    // One FF tells the modes apart: it passes unchanged on a raw link and is doubled on a wrapped
    // one.
    SendText(*link, "\xFF");
    EXPECT_EQ(fake.link.sent, start + (mode == TelnetMode::kRaw ? "\xFF" : "\xFF\xFF"));
  }
}

// The two full names that differ only in platform and version give kRaw. The other names, the bare
// lower-case word and the empty string fall back to kAnswer.
TEST(TelnetLinkTest, AHandedOverSocketsTelnetByItsBbs) {
  EXPECT_EQ(HandedOverSocketTelnet("Synchronet BBS for Linux  Version 3.20a"), TelnetMode::kRaw);
  EXPECT_EQ(HandedOverSocketTelnet("Synchronet BBS for Win32  Version 3.19c"), TelnetMode::kRaw);
  EXPECT_EQ(HandedOverSocketTelnet("MaximusNG BBS"), TelnetMode::kAnswer);
  EXPECT_EQ(HandedOverSocketTelnet("Mystic 1.12"), TelnetMode::kAnswer);
  EXPECT_EQ(HandedOverSocketTelnet("synchronet"), TelnetMode::kAnswer);
  EXPECT_EQ(HandedOverSocketTelnet(""), TelnetMode::kAnswer);
}

}  // namespace
}  // namespace mivo
