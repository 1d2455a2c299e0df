// Keys of the sysop's terminal, as curses gives them, to PC key codes.
#include "platform/posix/terminal_keys.h"

#include <gtest/gtest.h>

// The key codes only: none of curses' function-like macros.
#define NCURSES_NOMACROS
#include <curses.h>

namespace mivo {
namespace {

struct CursesKey {
  int curses;
  int pc;
};

// Keys that arrive as curses key codes.
const CursesKey kFunctionKeys[] = {
    {KEY_F(1), kExtendedKey + 59},   {KEY_F(2), kExtendedKey + 60},
    {KEY_F(3), kExtendedKey + 61},   {KEY_F(4), kExtendedKey + 62},
    {KEY_F(5), kExtendedKey + 63},   {KEY_F(6), kExtendedKey + 64},
    {KEY_F(7), kExtendedKey + 65},   {KEY_F(8), kExtendedKey + 66},
    {KEY_F(9), kExtendedKey + 67},   {KEY_F(10), kExtendedKey + 68},
    {KEY_F(11), kExtendedKey + 133}, {KEY_F(12), kExtendedKey + 134},
    {KEY_HOME, kExtendedKey + 71},   {KEY_UP, kExtendedKey + 72},
    {KEY_PPAGE, kExtendedKey + 73},  {KEY_LEFT, kExtendedKey + 75},
    {KEY_RIGHT, kExtendedKey + 77},  {KEY_END, kExtendedKey + 79},
    {KEY_DOWN, kExtendedKey + 80},   {KEY_NPAGE, kExtendedKey + 81},
    {KEY_IC, kExtendedKey + 82},     {KEY_DC, kExtendedKey + 83},
    // The keypad's corners, as the keys printed on them.
    {KEY_A1, kExtendedKey + 71},     {KEY_A3, kExtendedKey + 73},
    {KEY_C1, kExtendedKey + 79},     {KEY_C3, kExtendedKey + 81},
    {KEY_BTAB, kExtendedKey + 15},   // Shift-Tab
    {KEY_ENTER, 13},                 {KEY_BACKSPACE, 8},
    // No PC code: dropped rather than misread.
    {KEY_RESIZE, kNoPcKey},          {KEY_MOUSE, kNoPcKey},
    {KEY_F(13), kNoPcKey},           {KEY_B2, kNoPcKey},
};

TEST(TerminalKeysTest, FunctionKeysGiveBiosScanCodes) {
  for (const CursesKey& k : kFunctionKeys)
    EXPECT_EQ(PcKeyFromCurses(true, static_cast<std::uint32_t>(k.curses)), k.pc) << k.curses;
}

struct TypedKey {
  std::uint32_t wide;
  int pc;
};

// Characters typed at a UTF-8 terminal.
const TypedKey kTypedKeys[] = {
    {'a', 'a'},     {'Z', 'Z'},     {' ', ' '},     {'~', '~'},
    {13, 13},       {10, 10},       {9, 9},         {27, 27},      // Enter, Ctrl-J, Tab, Esc
    {8, 8},         {127, 8},                                     // both Backspaces
    {1, 1},         {3, 3},         {26, 26},       {28, 28},      // control codes as they are
    {0xE9, 0x82},   {0xDF, 0xE1},   {0x393, 0xE2},  {0x2591, 0xB0},  // glyphs in code page 437
    {0xA0, 0xFF},
    {0, kNoPcKey},                  // Ctrl-Space would read as an extended key
    {0x20AC, kNoPcKey},             // euro sign: no CP437 code
    {0x1F600, kNoPcKey},            {0x110000, kNoPcKey},
};

TEST(TerminalKeysTest, TypedCharactersGiveCodePage437Codes) {
  for (const TypedKey& k : kTypedKeys)
    EXPECT_EQ(PcKeyFromCurses(false, k.wide), k.pc) << std::hex << k.wide;
}

}  // namespace
}  // namespace mivo
