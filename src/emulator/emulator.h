// The local ANSI/AVATAR terminal emulator: every byte the caller receives is
// also drawn here. The state machine is in emulator.cpp (one function per
// state), the ANSI commands and colours in ansi_commands.cpp.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "console/console.h"
#include "console/counted_string.h"
#include "emulator/colour_memo.h"
#include "emulator/screen_access.h"
#include "music/music_sink.h"

namespace mivo {

class Emulator {
 public:
  // music may be null: strings are then collected and dropped.
  Emulator(Console& console, ScreenAccess& screen, MusicSink* music);
  ~Emulator();
  Emulator(const Emulator&) = delete;
  Emulator& operator=(const Emulator&) = delete;

  void EmulatorReset();
  void EmulatorPutChar(std::uint8_t ch);
  // The same as EmulatorPutChar for each byte in turn: both go by the same
  // state tables; in Ground the buffer path draws text runs straight into the
  // row and carries out whole ANSI sequences on the spot. Ctrl-Break is
  // checked once per buffer.
  void PutBytes(const std::uint8_t* bytes, std::size_t n);

  std::uint8_t EmulatorAttr() const { return emulator_attr_; }
  bool InsertMode() const { return insert_mode_; }
  // True when no sequence, command or music string is open.
  bool InGround() const { return state_ == State::kGround; }
  // Collecting a music string: the next bytes may make the local side wait.
  bool InMusic() const { return state_ == State::kMusicStart || state_ == State::kMusicText; }

  static constexpr std::size_t kMaxParams = 10;
  static constexpr std::size_t kMaxArgs = 200;
  static constexpr std::size_t kMusicPiece = 121;

 private:
  enum class State : std::uint8_t {
    kGround,
    kEscape,
    kCsiParams,
    kRepeatChar,
    kRepeatCount,
    kAvatarCommand,
    kAvatarAttr,
    kAvatarGotoRow,
    kAvatarGotoColumn,
    kAvatarArgs,
    kMusicStart,
    kMusicText,
  };
  enum class PendingCommand : std::uint8_t {
    kScrollUp,
    kScrollDown,
    kClearArea,
    kFillArea,
    kPatternLength,
    kPatternBody,
  };

  // Hands n > 0 bytes to the function of the current state; returns how
  // many it took.
  std::size_t Step(const std::uint8_t* bytes, std::size_t n);
  // One function per state (emulator.cpp). Ground and CsiParams take bytes
  // for as long as the machine stays in them and return how many; the
  // others take one byte.
  std::size_t Ground(const std::uint8_t* bytes, std::size_t n);
  void Escape(std::uint8_t ch);
  std::size_t CsiParams(const std::uint8_t* bytes, std::size_t n);
  // PutBytes's Ground (emulator.cpp): the same rows, the hot state in locals.
  std::size_t PageGround(const std::uint8_t* bytes, std::size_t n);
  void RepeatChar(std::uint8_t ch);
  void RepeatCount(std::uint8_t ch);
  void AvatarCommand(std::uint8_t ch);
  void AvatarAttr(std::uint8_t ch);
  void AvatarGotoRow(std::uint8_t ch);
  void AvatarGotoColumn(std::uint8_t ch);
  void AvatarArgs(std::uint8_t ch);
  void MusicStart(std::uint8_t ch);
  void MusicText(std::uint8_t ch);

  // Shared steps (emulator.cpp).
  void StartCsi();
  std::size_t CollectParams(const std::uint8_t* bytes, std::size_t n);
  std::size_t PutText(const std::uint8_t* bytes, std::size_t n);
  void PutPlain(std::uint8_t ch);
  void PutPlain(const std::uint8_t* bytes, std::size_t n);
  void EmulatorClear();
  void Tab();
  void CarryOutAvatarCommand(std::uint8_t last);
  void MusicByte(std::uint8_t c);
  void FlushMusic();
  // Window-relative positions to the screen positions that InsertChar and
  // DeleteChar take.
  std::uint8_t ScreenColumn(std::uint8_t column) const;
  std::uint8_t ScreenRow(std::uint8_t row) const;
  std::uint8_t Column() const { return static_cast<std::uint8_t>(console_.CursorColumn()); }
  std::uint8_t Row() const { return static_cast<std::uint8_t>(console_.CursorRow()); }

  // ANSI commands (ansi_commands.cpp). ExecuteCsi hands SGR, the command
  // most frequent by far, to SetColours, and every other final to
  // MoveOrEdit: cursor moves, erasing, lines and characters, the music
  // start, cursor save and restore.
  void ExecuteCsi(std::uint8_t final);
  void SetColours();
  void MoveOrEdit(std::uint8_t final);
  // The first parameter, params_[1], with 0 counting as 1.
  std::uint8_t CountParam() const { return params_[1] == 0 ? 1 : params_[1]; }

  Console& console_;
  ScreenAccess& screen_;
  MusicSink* music_;

  State state_ = State::kGround;
  std::uint8_t emulator_attr_ = 3;
  // Numbered from 1 as the commands count them (entry 0 unused): ANSI
  // parameters in 1..10, AVATAR argument bytes in 1..200; entry 1 also holds
  // the ^Y character and the ^V^H row.
  std::array<std::uint8_t, kMaxArgs + 1> params_{};
  // The parameter being collected (CsiParams), or the entry that the next
  // argument byte fills (AvatarArgs).
  std::uint8_t param_count_ = 1;
  std::uint8_t saved_column_ = 0;
  std::uint8_t saved_row_ = 0;
  bool insert_mode_ = false;
  PendingCommand pending_command_ = PendingCommand::kScrollUp;
  // Argument bytes still expected for pending_command_.
  std::uint8_t args_left_ = 0;
  // Body bytes that ^V^Y's pattern body expects (256 when args_left_ started
  // at 0).
  int pattern_body_bytes_ = 0;
  std::uint8_t repeats_left_ = 0;
  CountedString music_buffer_;
#if defined(__SSE2__)
  ColourMemo colour_memo_;
#endif
};

}  // namespace mivo
