// Keys of the sysop's terminal as PC key codes. Kept apart from the terminal
// itself so the table can be checked without one.
#pragma once

#include <cstdint>

#include "console/pc_keys.h"

namespace mivo {

// What one key read from curses gives: function_key for a KEY_ code
// (wget_wch's KEY_CODE_YES), else a typed character. Gives a byte 0..255,
// kExtendedKey + scan code, or kNoPcKey for keys a PC keyboard has no code for.
int PcKeyFromCurses(bool function_key, std::uint32_t value);

}  // namespace mivo
