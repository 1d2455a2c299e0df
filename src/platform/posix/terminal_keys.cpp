#include "platform/posix/terminal_keys.h"

#include <curses.h>

#include <string>

#include "base/cp437.h"

namespace mivo {
namespace {

struct KeyRow {
  int curses_key;
  int scan_code;
};

// BIOS scan codes. The keypad's corner keys count as the keys printed on them.
const KeyRow kExtendedKeys[] = {
    {KEY_F(1), 59},   {KEY_F(2), 60},   {KEY_F(3), 61},    {KEY_F(4), 62},
    {KEY_F(5), 63},   {KEY_F(6), 64},   {KEY_F(7), 65},    {KEY_F(8), 66},
    {KEY_F(9), 67},   {KEY_F(10), 68},  {KEY_F(11), 133},  {KEY_F(12), 134},
    {KEY_HOME, 71},   {KEY_A1, 71},     {KEY_UP, 72},      {KEY_PPAGE, 73},
    {KEY_A3, 73},     {KEY_LEFT, 75},   {KEY_RIGHT, 77},
    {KEY_END, 79},    {KEY_C1, 79},     {KEY_DOWN, 80},    {KEY_NPAGE, 81},
    {KEY_C3, 81},     {KEY_IC, 82},     {KEY_DC, 83},      {KEY_BTAB, 15},
};

}  // namespace

int PcKeyFromCurses(bool function_key, std::uint32_t value) {
  if (function_key) {
    const int key = static_cast<int>(value);
    if (key == KEY_ENTER) return 13;
    if (key == KEY_BACKSPACE) return 8;
    for (const KeyRow& row : kExtendedKeys)
      if (row.curses_key == key) return kExtendedKey + row.scan_code;
    return kNoPcKey;
  }
  // A typed 0 (Ctrl-Space) would read as the first half of an extended key.
  if (value == 0) return kNoPcKey;
  if (value == 127) return 8;  // the Backspace key of most terminals
  if (value > 0x10FFFF) return kNoPcKey;
  const int code = UnicodeToCp437(static_cast<char32_t>(value));
  return code >= 0 ? code : kNoPcKey;
}

}  // namespace mivo
