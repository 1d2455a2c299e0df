#include "platform/win32/console_keys.h"

#include <array>
#include <utility>

#include "base/cp437.h"

namespace mivo {
namespace {

// Virtual-key codes of the keys that type nothing, and their BIOS scan codes.
constexpr std::array<std::pair<std::uint16_t, int>, 22> kExtended = {{
    {0x70, 59}, {0x71, 60}, {0x72, 61}, {0x73, 62}, {0x74, 63}, {0x75, 64},  // F1-F6
    {0x76, 65}, {0x77, 66}, {0x78, 67}, {0x79, 68}, {0x7A, 133}, {0x7B, 134},  // F7-F12
    {0x24, 71}, {0x26, 72}, {0x21, 73}, {0x25, 75}, {0x27, 77},  // Home Up PgUp Left Right
    {0x23, 79}, {0x28, 80}, {0x22, 81}, {0x2D, 82}, {0x2E, 83},  // End Down PgDn Ins Del
}};

}  // namespace

int PcKeyFromConsole(std::uint16_t virtual_key, char16_t typed) {
  if (typed != 0) {
    if (typed == 127) return 8;  // DEL typed as a character is Backspace
    const int code = UnicodeToCp437(typed);
    return code >= 0 ? code : kNoPcKey;
  }
  for (const auto& [vk, scan] : kExtended)
    if (vk == virtual_key) return kExtendedKey + scan;
  return kNoPcKey;
}

}  // namespace mivo
