// The --link=, --speaker= and --listen= values: each form and what it names,
// and the malformed ones.
#include "cli/device_options.h"

#include <gtest/gtest.h>

namespace mivo {
namespace {

using Kind = LinkOption::Kind;

// Each row checks kind, device, fd and address together, so a form that also filled another form's
// field would fail: the fd is -1 for all but "fd:N", and the device is empty for all but "serial:"
// with a name.
TEST(LinkOptionTest, EachFormNamesItsLink) {
  const struct {
    const char* value;
    Kind kind;
    const char* device;
    int fd;
    // The default lets the rows that aren't TCP leave the address out.
    const char* address = "";  // as Text() shows it
  } cases[] = {
      {"serial", Kind::kSerialForPort, "", -1},
      {"serial:/dev/ttyUSB0", Kind::kSerialDevice, "/dev/ttyUSB0", -1},
      {"serial:x", Kind::kSerialDevice, "x", -1},
      {"stdio", Kind::kStdio, "", -1},
      {"fd:3", Kind::kDescriptor, "", 3},
      {"fd:0", Kind::kDescriptor, "", 0},
      {"fd:007", Kind::kDescriptor, "", 7},
      {"fd:999999999", Kind::kDescriptor, "", 999999999},
      {"tcp:2323", Kind::kTcp, "", -1, "127.0.0.1:2323"},
      {"tcp:127.0.0.1:5000", Kind::kTcp, "", -1, "127.0.0.1:5000"},
      {"tcp:bbs.example:23", Kind::kTcp, "", -1, "bbs.example:23"},
      {"tcp:[::1]:2323", Kind::kTcp, "", -1, "[::1]:2323"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    const std::optional<LinkOption> link = ParseLinkOption(c.value);
    // An assertion, not an expectation: it leaves the test before the lines below dereference an
    // empty optional.
    ASSERT_TRUE(link.has_value());
    EXPECT_EQ(link->kind, c.kind);
    EXPECT_EQ(link->device, c.device);
    EXPECT_EQ(link->fd, c.fd);
    // The address is read for TCP links only; for other kinds the check compares two empty
    // strings.
    EXPECT_EQ(link->kind == Kind::kTcp ? link->address.Text() : "", c.address);
  }
}

TEST(LinkOptionTest, MalformedValuesAreRefused) {
  // The descriptor limit is on digits: nine are taken above, while the ten of 1234567890 are
  // refused although the number fits a 32-bit int. Prefixes are case-sensitive, and a lone number
  // after "tcp:" is a port, so 70000 is out of range.
  for (const char* value : {"", "fd:", "fd:3x", "fd:-1", "fd: 3", "fd:1234567890",
                            "serial:", "Serial", "stdio:", "modem", "telnet", "tcp:",
                            "tcp:host:", "tcp:70000", "tcp:[::1]", "tcp::23", "TCP:23"}) {
    EXPECT_FALSE(ParseLinkOption(value).has_value()) << value;
  }
}

// Only the "wav:" form carries a path, which is everything after the colon, spaces included.
TEST(SpeakerOptionTest, EachFormNamesItsSpeaker) {
  using Speaker = SpeakerOption::Kind;
  const struct {
    const char* value;
    Speaker kind;
    const char* path;
  } cases[] = {
      {"auto", Speaker::kAuto, ""},          {"none", Speaker::kNone, ""},
      {"beep", Speaker::kBeep, ""},          {"alsa", Speaker::kAlsa, ""},
      {"wave", Speaker::kWave, ""},
      {"wav:x.wav", Speaker::kWav, "x.wav"}, {"wav:/tmp/a b.wav", Speaker::kWav, "/tmp/a b.wav"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    const std::optional<SpeakerOption> speaker = ParseSpeakerOption(c.value);
    ASSERT_TRUE(speaker.has_value());
    EXPECT_EQ(speaker->kind, c.kind);
    EXPECT_EQ(speaker->path, c.path);
  }
}

TEST(SpeakerOptionTest, MalformedValuesAreRefused) {
  // "wav" fails with or without its colon, since a path is required; "none " shows that trailing
  // blanks are not trimmed.
  for (const char* value : {"", "bogus", "organ", "WAV:x.wav", "wav:", "wav", "Auto", "none "})
    EXPECT_FALSE(ParseSpeakerOption(value).has_value()) << value;
}

// A bare number is a port on 127.0.0.1. An IPv6 address loses its brackets in host but keeps them
// in shown, and the port stays text.
TEST(TcpAddressTest, EachFormNamesItsAddress) {
  const struct {
    const char* value;
    const char* host;
    const char* shown;
    const char* port;
  } cases[] = {
      {"2323", "127.0.0.1", "127.0.0.1", "2323"},
      {"0", "127.0.0.1", "127.0.0.1", "0"},
      {"0.0.0.0:23", "0.0.0.0", "0.0.0.0", "23"},
      {"bbs.example:65535", "bbs.example", "bbs.example", "65535"},
      {"[::1]:2323", "::1", "[::1]", "2323"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    const std::optional<TcpAddress> a = ParseTcpAddress(c.value);
    ASSERT_TRUE(a.has_value());
    EXPECT_EQ(a->host, c.host);
    EXPECT_EQ(a->shown, c.shown);
    EXPECT_EQ(a->port, c.port);
  }
}

TEST(TcpAddressTest, MalformedValuesAreRefused) {
  // 65536 is one past the highest port accepted above. The bracketed values lack a port, the colon
  // before it, the host or the closing bracket.
  for (const char* value : {"", "host:", ":23", "65536", "70000", "123456", "2x", "[::1]",
                            "[::1]23", "[::1]:", "[]:23", "[::1:23", "-1"})
    EXPECT_FALSE(ParseTcpAddress(value).has_value()) << value;
}

}  // namespace
}  // namespace mivo
