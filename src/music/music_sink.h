// Where the emulator hands the ANSI music strings it collects: the music
// player, or a sink of the tests. Only this header lies between the two.
#pragma once

#include "base/counted_string.h"

namespace mivo {

class MusicSink {
 public:
  virtual ~MusicSink() = default;
  // Returns when the string has been played.
  virtual void PlayMusic(const CountedString& text) = 0;
};

}  // namespace mivo
