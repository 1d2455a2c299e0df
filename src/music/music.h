// ANSI music on the speaker, with settings that persist between strings.
#pragma once

#include <functional>

#include "console/console.h"
#include "console/counted_string.h"
#include "emulator/emulator.h"

namespace mivo {

class MusicPlayer : public MusicSink {
 public:
  explicit MusicPlayer(Console& console);
  // Returns when the string has played (or the key hook set the stop flag);
  // the speaker is off then. Turns Ctrl-Break checking off for good.
  void PlayMusic(const CountedString& text) override;

  // Called after a note while a local key waits; the default clears the flag.
  using KeyHook = std::function<void(bool& stop)>;
  void SetMusicKeyHook(KeyHook hook) { key_hook_ = std::move(hook); }

  int Octave() const { return octave_; }
  int NoteLength() const { return note_length_; }
  int Tempo() const { return tempo_; }
  int Articulation() const { return articulation_; }

 private:
  Console& console_;
  int octave_ = 3;
  int note_length_ = 4;
  int tempo_ = 120;
  int articulation_ = 7;
  KeyHook key_hook_;
};

}  // namespace mivo
