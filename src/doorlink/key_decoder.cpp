/*
 * Feed steps a three-state machine one byte at a time, and state_ carries a half-read sequence
 * between calls until a byte or NothingWaiting settles it.
 */
#include "doorlink/key_decoder.h"

#include "emulator/glyph_rules.h"

namespace mivo {

std::optional<KeyCode> KeyDecoder::Feed(std::uint8_t byte) {
  switch (state_) {
    case State::kGround:
      if (byte == 0) return std::nullopt;
      if (byte != glyph_rules::kEsc) return byte;
      state_ = State::kEscape;
      return std::nullopt;
    case State::kEscape:
      if (byte == '[') {
        state_ = State::kEscapeBracket;
        return std::nullopt;
      }
      // This byte is dropped even when it is another ESC: ESC ESC [ A gives Esc, then '[' and 'A'
      // as plain keys.
      state_ = State::kGround;
      return kKeyOtherSequence;
    case State::kEscapeBracket:
      state_ = State::kGround;
      switch (byte) {
        case 'A': return kKeyUp;
        case 'B': return kKeyDown;
        case 'C': return kKeyRight;
        case 'D': return kKeyLeft;
        default: return kKeyOtherSequence;
      }
  }
  return std::nullopt;
}

std::optional<KeyCode> KeyDecoder::NothingWaiting() {
  if (state_ != State::kEscape) return std::nullopt;
  state_ = State::kGround;
  return kKeyEscape;
}

}  // namespace mivo
