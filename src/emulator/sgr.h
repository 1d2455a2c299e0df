// What each SGR code does to the PC text attribute: the one table that the
// byte path and the buffer path both apply.
#pragma once

#include <array>
#include <cstdint>

#include "base/cp437.h"

namespace mivo {

// The bits a code keeps, then the bits it sets. Reverse (7), the one code
// that moves bits, is done apart; every other code, and every string of
// them, has an effect of this form.
struct SgrEffect {
  std::uint8_t keep;
  std::uint8_t set;
};

// first, then next.
constexpr SgrEffect Then(SgrEffect first, SgrEffect next) {
  return {static_cast<std::uint8_t>(first.keep & next.keep),
          static_cast<std::uint8_t>((first.set & next.keep) | next.set)};
}
constexpr std::uint8_t Applied(std::uint8_t a, SgrEffect e) {
  return static_cast<std::uint8_t>((a & e.keep) | e.set);
}
constexpr std::uint8_t kSgrReverse = 7;

namespace sgr_detail {

constexpr std::array<SgrEffect, 256> kSgrEffects = [] {
  std::array<SgrEffect, 256> effects{};
  for (SgrEffect& e : effects) e = {0xFF, 0x00};  // any other code: no change
  effects[0] = {0x00, 0x07};  // reset: light grey on black
  effects[1] = {0xFF, 0x08};  // bold: intensity
  effects[4] = {0xF8, 0x01};  // underline shows as a blue foreground
  effects[5] = {0xFF, 0x80};  // blink
  effects[8] = {0x88, 0x00};  // conceal: black on black, bits 3 and 7 stay
  for (int i = 0; i < 8; ++i) {
    const auto pc = static_cast<std::uint8_t>(AnsiToPcColour(i));
    effects[30 + i] = {0xF8, pc};                                   // foreground
    effects[40 + i] = {0x8F, static_cast<std::uint8_t>(pc << 4)};  // background
  }
  return effects;
}();

}  // namespace sgr_detail

// The attribute a with one SGR code applied.
constexpr std::uint8_t SgrApplied(std::uint8_t a, std::uint8_t code) {
  if (code == kSgrReverse)  // colours change places, bits 3 and 7 stay
    return static_cast<std::uint8_t>((a & 0x88) | ((a & 0x07) << 4) | ((a >> 4) & 0x07));
  return Applied(a, sgr_detail::kSgrEffects[code]);
}

// The effect of every other code.
constexpr SgrEffect SgrEffectOf(std::uint8_t code) { return sgr_detail::kSgrEffects[code]; }

}  // namespace mivo
