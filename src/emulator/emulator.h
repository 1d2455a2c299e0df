// The local ANSI/AVATAR terminal emulator: every byte the caller receives is
// also drawn here. Public interface; the state machine is in emulator.cpp.
#pragma once

#include <cstdint>

#include "console/console.h"
#include "console/counted_string.h"
#include "emulator/screen_access.h"

namespace mivo {

// Where collected ANSI music strings go (the music player, or nowhere).
class MusicSink {
 public:
  virtual ~MusicSink() = default;
  // Returns when the string has been played.
  virtual void PlayMusic(const CountedString& text) = 0;
};

class Emulator {
 public:
  // music may be null: strings are then collected and dropped.
  Emulator(Console& console, ScreenAccess& screen, MusicSink* music);
  ~Emulator();
  Emulator(const Emulator&) = delete;
  Emulator& operator=(const Emulator&) = delete;

  void EmulatorReset();
  void EmulatorPutChar(std::uint8_t ch);
  void PutBytes(const std::uint8_t* bytes, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) EmulatorPutChar(bytes[i]);
  }

  std::uint8_t EmulatorAttr() const;
  bool InsertMode() const;

 private:
  struct State;
  State* s_;  // owned
};

}  // namespace mivo
