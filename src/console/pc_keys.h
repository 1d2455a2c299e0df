// PC key codes as the platforms' keyboard tables give them, and the bytes a
// program reads for them: a plain key one byte, an extended key 0 and then
// its scan code.
#pragma once

#include <cstdint>
#include <deque>

namespace mivo {

constexpr int kNoPcKey = -1;
constexpr int kExtendedKey = 256;  // 256 + scan code: read as 0, then the scan code

inline void QueuePcKey(std::deque<std::uint8_t>& keys, int key) {
  if (key == kNoPcKey) return;
  if (key >= kExtendedKey) {
    keys.push_back(0);
    keys.push_back(static_cast<std::uint8_t>(key - kExtendedKey));
  } else {
    keys.push_back(static_cast<std::uint8_t>(key));
  }
}

}  // namespace mivo
