// The speaker's sound as samples: a square wave at the tone's pitch, or
// silence. The phase counts in 1/kSampleRate of a period, in whole numbers,
// so a long tone does not drift.
#pragma once

#include <cstdint>

namespace mivo {

class SquareWave {
 public:
  static constexpr std::uint32_t kSampleRate = 44100;
  static constexpr std::int16_t kAmplitude = 8000;

  // 0 is silence. A tone after silence starts on a rising edge; a change of
  // pitch keeps the phase.
  void Tone(unsigned hz) {
    if (hz_ == 0) phase_ = 0;
    hz_ = hz;
  }

  std::int16_t Next() {
    if (hz_ == 0) return 0;
    const std::int16_t sample =
        phase_ < kSampleRate / 2 ? kAmplitude : static_cast<std::int16_t>(-kAmplitude);
    phase_ = (phase_ + hz_) % kSampleRate;
    return sample;
  }

 private:
  unsigned hz_ = 0;
  std::uint64_t phase_ = 0;
};

}  // namespace mivo
