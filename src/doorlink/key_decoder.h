// The caller's keys from the bytes the link delivers, one byte at a time, so
// that whatever sits between the link and the keys (a telnet layer) only has
// to hand on bytes. ESC [ A, B, C and D are Up, Down, Right and Left; any
// other byte after ESC, and any other final byte after ESC [, is consumed and
// reads as kKeyOtherSequence. An ESC stands alone when nothing follows it at
// once: the reader says so with NothingWaiting. A NUL is no key: a pump that
// reads a hung-up caller's socket sends one on every pass (WWIV's STDIO
// chains), which must neither count as the caller's key nor keep the
// session from its idle limit. (Telnet's CR NUL is one CR before here.)
#pragma once

#include <cstdint>
#include <optional>

#include "doorlink/key_code.h"

namespace mivo {

class KeyDecoder {
 public:
  // The next byte from the caller; the key, when this byte completes one.
  std::optional<KeyCode> Feed(std::uint8_t byte);
  // No further byte is there now: after a lone ESC that is the Esc key; after
  // ESC [ the final byte is waited for however long it takes.
  std::optional<KeyCode> NothingWaiting();
  // Between keys: no sequence begun.
  bool BetweenKeys() const { return state_ == State::kGround; }

 private:
  enum class State : std::uint8_t { kGround, kEscape, kEscapeBracket };
  State state_ = State::kGround;
};

}  // namespace mivo
