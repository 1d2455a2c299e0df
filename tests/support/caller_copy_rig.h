// The door's output channel on the emulator rig to a recording caller in a
// character set: what the caller is sent beside what the mirror draws.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>

#include "doorlink/caller_link.h"
#include "doorlink/charset.h"
#include "doorlink/output_channel.h"
#include "support/emulator_rig.h"
#include "support/fake_link.h"

namespace mivo::testing {

struct CallerCopyRig {
  explicit CallerCopyRig(Charset charset = Charset::kUtf8,
                         EmulatorRig::Start start = EmulatorRig::Start::kBlank,
                         AvatarMode mode = AvatarMode::kByCharset)
      : rig(start), link(rig.f.console, WithCharset(fake.Opener(), charset)) {
    link.SetPort(1);
    output.SetAvatarMode(mode);
  }
  // bytes in one SendBoth, or in pieces of piece bytes.
  void Send(const std::string& bytes, std::size_t piece = std::string::npos) {
    for (std::size_t at = 0; at < bytes.size(); at += piece)
      output.SendBoth(reinterpret_cast<const std::uint8_t*>(bytes.data()) + at,
                      std::min(piece, bytes.size() - at));
  }
  std::string Sent() const { return fake.link.sent; }

  EmulatorRig rig;
  FakeLinkOpener fake;
  CallerLink link;
  OutputChannel output{link, rig.emu};
};

}  // namespace mivo::testing
