// Any bytes through the output channel to a BBS terminal's caller
// (--terminal=bbs), in UTF-8 or code page 437, AVATAR passed or as ANSI,
// with the music strings left out (--music=drop): the mirror ends as the
// emulator alone draws the same bytes, and the caller's copy is the same
// whole and cut in pieces of 1 to 8 bytes (wherever the input says), however
// a music string or the sequence that may open one is cut. With the music
// passed, a code page 437 caller of AVATAR is sent the bytes as they are.
//
// The first input byte picks the caller's character set (bit 0) and AVATAR
// as ANSI (bit 1); every later byte's low three bits also give the next
// piece's length where the pieces are cut.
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

// stream to copy, whole or in the pieces the bytes say.
void Send(ChannelRig& copy, const std::string& stream, bool cut) {
  if (!cut) return copy.Send(stream);
  for (std::size_t at = 0; at < stream.size();) {
    const std::size_t n =
        std::min<std::size_t>(stream.size() - at, 1 + (static_cast<std::uint8_t>(stream[at]) & 7));
    copy.Send(stream.substr(at, n));
    at += n;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1 || size > 4096) return 0;
  const Charset charset = (data[0] & 1) != 0 ? Charset::kUtf8 : Charset::kCp437;
  const AvatarMode avatar = (data[0] & 2) != 0 ? AvatarMode::kAnsi : AvatarMode::kPass;
  const std::string stream(reinterpret_cast<const char*>(data + 1), size - 1);
  EmulatorRig alone(EmulatorRig::Start::kPattern);
  alone.Put(stream);
  ChannelRig whole(charset, EmulatorRig::Start::kPattern, avatar, TerminalKind::kBbs,
                   MusicMode::kDrop);
  ChannelRig cut(charset, EmulatorRig::Start::kPattern, avatar, TerminalKind::kBbs,
                 MusicMode::kDrop);
  Send(whole, stream, false);
  Send(cut, stream, true);
  CHECK(whole.rig.Snap() == alone.Snap());
  CHECK(cut.rig.Snap() == alone.Snap());
  CHECK(whole.Sent() == cut.Sent());
  CHECK(whole.rig.music.played == alone.music.played);
  if (charset == Charset::kCp437 && avatar == AvatarMode::kPass) {
    ChannelRig passed(charset, EmulatorRig::Start::kPattern, avatar, TerminalKind::kBbs,
                      MusicMode::kPass);
    Send(passed, stream, true);
    CHECK(passed.Sent() == stream);
    CHECK(whole.Sent().size() <= stream.size());
  }
  return 0;
}
