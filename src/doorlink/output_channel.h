// The output channel: everything the door shows goes to the caller and to
// the local emulator, in one pass of the emulator's grammar that also gives
// the caller's copy (translated for a UTF-8 caller); with LocalOnly, to the
// emulator alone. Also the ANSI sequences the door composes itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "console/counted_string.h"
#include "doorlink/caller_link.h"
#include "emulator/emulator.h"

namespace mivo {

class OutputChannel {
 public:
  OutputChannel(CallerLink& link, Emulator& emulator) : link_(link), emulator_(emulator) {}

  bool LocalOnly() const { return local_only_; }
  void SetLocalOnly(bool local_only) { local_only_ = local_only; }

  void SendBoth(const CountedString& text);
  // The same for a run of bytes (a page).
  void SendBoth(const std::uint8_t* bytes, std::size_t n);
  void SendRemoteOnly(const CountedString& text);
  void ShowLocalOnly(const CountedString& text);

  void SetColor(std::uint8_t foreground, std::uint8_t background);
  void SendCursorPos(std::int16_t row, std::int16_t column);
  void SendClearScreen();
  static CountedString ColourSequence(std::uint8_t foreground, std::uint8_t background);

 private:
  CallerLink& link_;
  Emulator& emulator_;
  bool local_only_ = false;
  std::vector<std::uint8_t> wire_;  // a UTF-8 caller's copy of a piece
};

}  // namespace mivo
