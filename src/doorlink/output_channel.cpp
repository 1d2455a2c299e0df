#include "doorlink/output_channel.h"

#include <cstring>

#include "console/cp437.h"
#include "emulator/glyph_rules.h"

namespace mivo {
namespace {

using glyph_rules::kEsc;

}  // namespace

void OutputChannel::SendBoth(const CountedString& text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (!local_only_) link_.SendRemote(text[i]);
    emulator_.EmulatorPutChar(text[i]);
  }
}

void OutputChannel::SendBoth(const std::uint8_t* bytes, std::size_t n) {
  // Every byte reaches the caller before the local screen. Only a music
  // string makes the local side wait, and one can start only at an 'M'; so
  // a run up to the next 'M' may go to the link and then to the emulator in
  // one piece, while the bytes of a music string go one at a time.
  std::size_t i = 0;
  while (i < n) {
    if (emulator_.InMusic()) {
      if (!local_only_) link_.SendRemote(bytes[i]);
      emulator_.EmulatorPutChar(bytes[i]);
      ++i;
      continue;
    }
    const void* m = std::memchr(bytes + i, 'M', n - i);
    const std::size_t end = m ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(m) - bytes) + 1 : n;
    if (!local_only_) link_.SendRemote(bytes + i, end - i);
    emulator_.PutBytes(bytes + i, end - i);
    i = end;
  }
}

void OutputChannel::SendRemoteOnly(const CountedString& text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (!local_only_) link_.SendRemote(text[i]);
  }
}

void OutputChannel::ShowLocalOnly(const CountedString& text) {
  for (std::size_t i = 0; i < text.size(); ++i) emulator_.EmulatorPutChar(text[i]);
}

void OutputChannel::SetColor(std::uint8_t foreground, std::uint8_t background) {
  SendBoth(ColourSequence(foreground, background));
}

void OutputChannel::SendCursorPos(std::int16_t row, std::int16_t column) {
  CountedString text;
  text.push_back(kEsc);
  text += "[";
  text += DecimalText(row);
  text += ";";
  text += DecimalText(column);
  text += "H";
  SendRemoteOnly(text);
  ShowLocalOnly(text);
}

void OutputChannel::SendClearScreen() {
  CountedString text;
  text.push_back(kEsc);
  text += "[2J";
  SendRemoteOnly(text);
  ShowLocalOnly(text);
}

CountedString OutputChannel::ColourSequence(std::uint8_t foreground, std::uint8_t background) {
  CountedString text;
  text.push_back(kEsc);
  text += "[0;";
  if (foreground > 7) {
    text += "1;";
    foreground = static_cast<std::uint8_t>(foreground - 8);
  }
  if (background > 7) {
    text += "5;";
    background = static_cast<std::uint8_t>(background - 8);
  }
  text += "3";
  text.push_back(static_cast<std::uint8_t>('0' + PcToAnsiColour(foreground % 8)));
  text += ";4";
  text.push_back(static_cast<std::uint8_t>('0' + PcToAnsiColour(background % 8)));
  text += "m";
  return text;
}

}  // namespace mivo
