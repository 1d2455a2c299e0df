// Any bytes through the output channel to an ordinary terminal's caller
// (--terminal=plain), in UTF-8 or code page 437: the mirror ends as the
// emulator alone draws the same bytes, whole and cut in pieces of 1 to 8
// bytes (wherever the input says), and the caller's copy holds none of the
// bytes a terminal would act on by rules of its own: no TAB, FF, AVATAR
// command or repeat (in UTF-8, where their bytes are no glyphs), music
// string or ESC that is not a CSI of our own.
//
// The first input byte picks the caller's character set (bit 0) and whether
// pieces are cut (bit 1); with the cuts, every later byte's low three bits
// also give the next piece's length.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "support/emulator_rig.h"
#include "support/fake_link.h"
#include "support/fuzz_check.h"

namespace {

using namespace mivo;
using testing::ChannelRig;
using testing::EmulatorRig;

void CheckCopy(const std::string& sent, bool utf8) {
  for (std::size_t i = 0; i < sent.size(); ++i) {
    const auto c = static_cast<std::uint8_t>(sent[i]);
    CHECK(c != 9 && c != 12);
    // In code page 437 these are glyphs, sent as themselves.
    if (utf8) CHECK(c != 22 && c != 25 && c != 14);
    if (c != 27) continue;
    // Our own sequences: ESC [, digits and separators, a final letter.
    CHECK(i + 1 < sent.size() && sent[i + 1] == '[');
    std::size_t k = i + 2;
    while (k < sent.size() && ((sent[k] >= '0' && sent[k] <= '9') || sent[k] == ';')) ++k;
    CHECK(k < sent.size());
    const char final = sent[k];
    CHECK(final == 'm' || final == 'H' || final == 'G' || final == 'J' || final == 'K' ||
          final == 'h' || final == 'l');
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1 || size > 4096) return 0;
  const bool utf8 = (data[0] & 1) != 0;
  const bool cut = (data[0] & 2) != 0;
  const std::string stream(reinterpret_cast<const char*>(data + 1), size - 1);
  ChannelRig copy(utf8 ? Charset::kUtf8 : Charset::kCp437, EmulatorRig::Start::kPattern,
                     AvatarMode::kByTerminal, TerminalKind::kPlain);
  if (cut) {
    for (std::size_t at = 0; at < stream.size();) {
      const std::size_t n = std::min<std::size_t>(stream.size() - at,
                                                  1 + (static_cast<std::uint8_t>(stream[at]) & 7));
      copy.Send(stream.substr(at, n));
      at += n;
    }
  } else {
    copy.Send(stream);
  }
  EmulatorRig alone(EmulatorRig::Start::kPattern);
  alone.Put(stream);
  CHECK(copy.rig.Snap() == alone.Snap());
  CheckCopy(copy.Sent(), utf8);
  return 0;
}
