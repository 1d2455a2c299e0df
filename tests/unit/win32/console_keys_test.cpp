// Console key events to PC key codes: typed characters as CP437 bytes, the
// keys that type nothing as 0 and their BIOS scan codes.
#include "platform/win32/console_keys.h"

#include <gtest/gtest.h>

namespace mivo {
namespace {

TEST(PcKeyFromConsoleTest, KeysAsTheBiosGivesThem) {
  struct Case {
    std::uint16_t virtual_key;
    char16_t typed;
    int pc;
  };
  const Case cases[] = {
      {0x41, u'a', 'a'},        {0x0D, u'\r', 13},       {0x08, u'\b', 8},
      {0x09, u'\t', 9},         {0x1B, 0x1B, 27},        {0x43, 3, 3},  // Ctrl-C is a key
      {0x2E, 127, 8},           {0x00, u'\u00e9', 0x82},  // e acute, 82h in code page 437
      {0x00, u'\u20ac', kNoPcKey},                        // the euro sign is not in it
      {0x70, 0, kExtendedKey + 59}, {0x79, 0, kExtendedKey + 68},  // F1, F10
      {0x7A, 0, kExtendedKey + 133}, {0x7B, 0, kExtendedKey + 134},  // F11, F12
      {0x24, 0, kExtendedKey + 71}, {0x26, 0, kExtendedKey + 72},  // Home, Up
      {0x21, 0, kExtendedKey + 73}, {0x25, 0, kExtendedKey + 75},  // PgUp, Left
      {0x27, 0, kExtendedKey + 77}, {0x23, 0, kExtendedKey + 79},  // Right, End
      {0x28, 0, kExtendedKey + 80}, {0x22, 0, kExtendedKey + 81},  // Down, PgDn
      {0x2D, 0, kExtendedKey + 82}, {0x2E, 0, kExtendedKey + 83},  // Ins, Del
      {0x10, 0, kNoPcKey},      {0x11, 0, kNoPcKey},     // Shift, Ctrl alone
  };
  for (const Case& c : cases)
    EXPECT_EQ(PcKeyFromConsole(c.virtual_key, c.typed), c.pc)
        << "vk " << c.virtual_key << " char " << static_cast<int>(c.typed);
}

}  // namespace
}  // namespace mivo
