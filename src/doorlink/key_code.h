// The door's key values, the same for both sides: a plain key is its
// character code; an extended key of the local keyboard is 256 + its scan
// code, and the caller's arrow sequences give the codes of the arrow keys.
#pragma once

#include <cstdint>

namespace mivo {

using KeyCode = std::uint16_t;
constexpr KeyCode kKeyUp = 328, kKeyDown = 336, kKeyLeft = 331, kKeyRight = 333;
constexpr KeyCode kKeyEscape = 27;
// What the caller's escape sequences other than ESC [ A..D give: their bytes
// are consumed and the key reads as a plain Esc, which the menu ignores.
constexpr KeyCode kKeyOtherSequence = kKeyEscape;

}  // namespace mivo
