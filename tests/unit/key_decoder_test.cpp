// The caller's key decoder: bytes in, keys out, with the moments at which
// nothing more was waiting.
#include "doorlink/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace mivo {
namespace {

// Feeds each chunk byte by byte; after a chunk nothing more is waiting.
std::vector<KeyCode> Decode(KeyDecoder& decoder, const std::vector<std::string>& chunks) {
  std::vector<KeyCode> keys;
  for (const std::string& chunk : chunks) {
    for (char c : chunk)
      if (const auto key = decoder.Feed(static_cast<std::uint8_t>(c))) keys.push_back(*key);
    if (const auto key = decoder.NothingWaiting()) keys.push_back(*key);
  }
  return keys;
}

TEST(KeyDecoderTest, Keys) {
  const struct {
    const char* name;
    std::vector<std::string> chunks;  // what has arrived each time the link is asked
    std::vector<KeyCode> keys;
  } cases[] = {
      {"plain", {"CD\r"}, {67, 68, 13}},
      {"arrows", {"\x1b[A\x1b[B\x1b[C\x1b[D"}, {328, 336, 333, 331}},
      {"lone escape", {"\x1b"}, {27}},
      {"escape then other byte", {"\x1bXq"}, {kKeyOtherSequence, 'q'}},
      {"unknown final byte", {"\x1b[Zq"}, {kKeyOtherSequence, 'q'}},
      {"two escapes", {"\x1b\x1b"}, {kKeyOtherSequence}},
      {"two escapes before an arrow's rest", {"\x1b\x1b[A"}, {kKeyOtherSequence, '[', 'A'}},
      {"high byte", {"\xe1"}, {0xE1}},
      // A NUL is no key (a pump's byte for a hung-up caller), but ends what
      // ESC began.
      {"NULs", {std::string("\0A\0", 3), std::string(2, '\0')}, {'A'}},
      {"escape then NUL", {std::string("\x1b\0q", 3)}, {kKeyOtherSequence, 'q'}},
      // ESC stands alone unless its next byte is already there.
      {"escape, then the rest later", {"\x1b", "[A"}, {27, '[', 'A'}},
      // After ESC [ the final byte is waited for, however long.
      {"final byte later", {"\x1b[", "", "C"}, {kKeyRight}},
      {"arrow split after ESC [ then more", {"x\x1b[", "Dy"}, {'x', kKeyLeft, 'y'}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    KeyDecoder decoder;
    EXPECT_EQ(Decode(decoder, c.chunks), c.keys);
    // The decoder is back between keys: a plain byte is a key at once.
    EXPECT_EQ(decoder.Feed('z'), std::optional<KeyCode>('z'));
  }
}

TEST(KeyDecoderTest, NothingWaitingBetweenKeysGivesNothing) {
  KeyDecoder decoder;
  EXPECT_EQ(decoder.NothingWaiting(), std::nullopt);
  EXPECT_EQ(decoder.Feed('a'), std::optional<KeyCode>('a'));
  EXPECT_EQ(decoder.NothingWaiting(), std::nullopt);
}

}  // namespace
}  // namespace mivo
