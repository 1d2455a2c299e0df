#include "doorlink/utf8_writer.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

#include "base/cp437.h"

namespace mivo {

const std::uint32_t* Utf8GlyphTable() {
  static const std::array<std::uint32_t, 256> table = [] {
    std::array<std::uint32_t, 256> t{};
    for (int code = 0; code < 256; ++code) {
      const std::string_view glyph = Cp437ToUtf8(static_cast<std::uint8_t>(code));
      // The glyph's bytes (at most three), then its length.
      std::uint8_t g[4] = {0, 0, 0, static_cast<std::uint8_t>(glyph.size())};
      std::memcpy(g, glyph.data(), std::min<std::size_t>(glyph.size(), 3));
      std::uint32_t word;
      std::memcpy(&word, g, sizeof word);
      t[code] = word;
    }
    return t;
  }();
  return table.data();
}

const std::uint32_t* Cp437GlyphTable() {
  static const std::array<std::uint32_t, 256> table = [] {
    std::array<std::uint32_t, 256> t{};
    for (int code = 0; code < 256; ++code) {
      // The codes a terminal acts on are drawn blank: ESC, and the control
      // bytes that are no glyph on the door's screen either.
      const bool acted_on = code == glyph_rules::kEsc ||
                            !glyph_rules::ControlAsGlyph(static_cast<std::uint8_t>(code));
      const std::uint8_t g[4] = {static_cast<std::uint8_t>(acted_on ? ' ' : code), 0, 0, 1};
      std::memcpy(&t[code], g, sizeof t[code]);
    }
    return t;
  }();
  return table.data();
}

}  // namespace mivo
