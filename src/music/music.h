// ANSI music on the speaker, with settings that persist between strings.
#pragma once

#include <cstdint>
#include <functional>

#include "base/counted_string.h"
#include "console/console.h"
#include "music/music_sink.h"

namespace mivo {

// The equal-tempered note tables, 440 Hz at NaturalFreq(29), whole hertz.
// Positions 1 to 56 hold the natural notes A, B, C, ... from the A of 27.5
// Hz up to the G of octave 7, and SharpFreq the note a semitone above each;
// 57 and 58 carry A and B of octave 7 by the same rule. Any other position
// gives 0 (a frequency the speaker ignores).
constexpr int kFreqLastPosition = 58;
std::uint16_t NaturalFreq(int position);
// The note one semitone above NaturalFreq(position).
std::uint16_t SharpFreq(int position);

class MusicPlayer : public MusicSink {
 public:
  explicit MusicPlayer(Console& console);
  // Returns when the string has played (or the key hook set the stop flag);
  // the speaker is off then. Turns Ctrl-Break checking off for good.
  void PlayMusic(const CountedString& text) override;

  // Called after a note while a local key waits; the default clears the flag.
  // An empty hook means the default.
  using KeyHook = std::function<void(bool& stop)>;
  void SetMusicKeyHook(KeyHook hook) { key_hook_ = std::move(hook); }

 private:
  // The string being played and the place in it (0-based here).
  struct Cursor {
    const CountedString& text;
    std::size_t pos;
    bool AtEnd() const { return pos >= text.size(); }
    // Upper case of the byte at pos; 0 past the end.
    std::uint8_t Peek() const;
  };

  static std::int16_t ReadNumber(Cursor& at);
  static std::int32_t ReadDots(Cursor& at, std::int32_t factor);
  void PlayNote(Cursor& at, int letter, bool& stop);
  void PlayPause(Cursor& at);
  // PauseMs for any length: waits longer than PauseMs takes are split.
  void Wait(std::int64_t ms);

  Console& console_;
  std::int16_t octave_ = 3;
  std::int16_t note_length_ = 4;
  std::int16_t tempo_ = 120;
  std::uint8_t articulation_ = 7;
  KeyHook key_hook_;
};

}  // namespace mivo
