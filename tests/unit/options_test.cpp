// The --link= and --speaker= values: each form and what it names, and the
// malformed ones.
#include "console/options.h"

#include <gtest/gtest.h>

namespace mivo {
namespace {

using Kind = LinkOption::Kind;

TEST(LinkOptionTest, EachFormNamesItsLink) {
  const struct {
    const char* value;
    Kind kind;
    const char* device;
    int fd;
  } cases[] = {
      {"serial", Kind::kSerialForPort, "", -1},
      {"serial:/dev/ttyUSB0", Kind::kSerialDevice, "/dev/ttyUSB0", -1},
      {"serial:x", Kind::kSerialDevice, "x", -1},
      {"stdio", Kind::kStdio, "", -1},
      {"fd:3", Kind::kDescriptor, "", 3},
      {"fd:0", Kind::kDescriptor, "", 0},
      {"fd:007", Kind::kDescriptor, "", 7},
      {"fd:999999999", Kind::kDescriptor, "", 999999999},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    const std::optional<LinkOption> link = ParseLinkOption(c.value);
    ASSERT_TRUE(link.has_value());
    EXPECT_EQ(link->kind, c.kind);
    EXPECT_EQ(link->device, c.device);
    EXPECT_EQ(link->fd, c.fd);
  }
}

TEST(LinkOptionTest, MalformedValuesAreRefused) {
  for (const char* value : {"", "fd:", "fd:3x", "fd:-1", "fd: 3", "fd:1234567890",
                            "serial:", "Serial", "stdio:", "modem", "telnet"}) {
    EXPECT_FALSE(ParseLinkOption(value).has_value()) << value;
  }
}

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
  for (const char* value : {"", "bogus", "organ", "WAV:x.wav", "wav:", "wav", "Auto", "none "})
    EXPECT_FALSE(ParseSpeakerOption(value).has_value()) << value;
}

}  // namespace
}  // namespace mivo
