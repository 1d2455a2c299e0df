// Keys of the Windows console as PC key codes. Kept apart from the console
// itself so the table can be checked without one.
#pragma once

#include <cstdint>

#include "console/pc_keys.h"

namespace mivo {

// One key-down event: its virtual-key code and the character it types (0 for
// none). A byte 0..255, kExtendedKey + scan code, or kNoPcKey (a shift key,
// a character code page 437 lacks).
int PcKeyFromConsole(std::uint16_t virtual_key, char16_t typed);

}  // namespace mivo
