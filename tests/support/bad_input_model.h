// Reference models for bad-input checks, written from the rules rather than
// from the code under test: how text lines are read from a byte string, what
// a door information file yields, and what the status row shows afterwards.
// Used by the unit tests and the fuzz targets alike.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace mivo::model {

// Reads lines the way text files are read: a line ends at CR (one LF right
// after it is skipped), at a LF alone, at the end, or before 1Ah, which is
// never passed; at most 255 bytes are kept, the rest of a longer line is
// skipped. A line read at the very start skips the bytes EF BB BF there.
class TextModel {
 public:
  explicit TextModel(std::string_view bytes) : bytes_(bytes) {}

  // Goes on reading at byte pos.
  void SkipTo(std::size_t pos) { pos_ = pos < bytes_.size() ? pos : bytes_.size(); }

  std::string ReadLine() {
    if (pos_ == 0 && bytes_.substr(0, 3) == "\xEF\xBB\xBF") pos_ = 3;
    std::string line;
    while (pos_ < bytes_.size()) {
      const char c = bytes_[pos_];
      if (c == '\x1A') return line;
      ++pos_;
      if (c == '\n') return line;
      if (c == '\r') {
        if (pos_ < bytes_.size() && bytes_[pos_] == '\n') ++pos_;
        return line;
      }
      if (line.size() < 255) line.push_back(c);
    }
    return line;
  }
  // The next byte, 1Ah at the end; a 1Ah byte is passed like any other.
  char ReadChar() { return pos_ < bytes_.size() ? bytes_[pos_++] : '\x1A'; }
  // Everything from here up to the next 1Ah: what byte-wise reading gives.
  std::string_view Text() const {
    const std::string_view rest = bytes_.substr(pos_);
    return rest.substr(0, rest.find('\x1A'));
  }
  bool AtEnd() const { return pos_ >= bytes_.size() || bytes_[pos_] == '\x1A'; }
  std::size_t Position() const { return pos_; }

 private:
  std::string_view bytes_;
  std::size_t pos_ = 0;
};

struct DoorInfoModel {
  std::string first_name, last_name, port_text, baud_text;
  bool local_port = false;  // port text is "0"
  int port_number = 0;
};

inline DoorInfoModel ReadDoorInfoModel(std::string_view file) {
  TextModel text(file);
  std::array<std::string, 12> lines;
  for (std::string& line : lines) line = text.ReadLine();
  DoorInfoModel m;
  if (lines[3].size() >= 4) m.port_text = lines[3].substr(3, 1);
  for (char c : lines[4]) {
    if (c == ' ' || m.baud_text.size() == 5) break;
    m.baud_text.push_back(c);
  }
  m.first_name = lines[6];
  m.last_name = lines[7];
  m.local_port = m.port_text == "0";
  if (!m.port_text.empty() && m.port_text[0] >= '0' && m.port_text[0] <= '9')
    m.port_number = m.port_text[0] - '0';
  return m;
}

// A one-row, 80-column text window as console writes treat it: BEL draws
// nothing, BS steps left unless at column 1, CR goes to column 1, LF and a
// write into column 80 scroll the row away (blank in the current attribute).
class StatusRowModel {
 public:
  using Cell = std::uint16_t;  // character low byte, attribute high byte
  std::array<Cell, 80> cells{};
  int column = 1;
  std::uint8_t attr = 0;

  void MoveCursor(int x) {
    if (x >= 1 && x <= 80) column = x;
  }
  void Write(std::uint8_t ch) {
    switch (ch) {
      case 7:
        return;
      case 8:
        if (column > 1) --column;
        return;
      case 13:
        column = 1;
        return;
      case 10:
        Scroll();
        return;
      default:
        cells[column - 1] = static_cast<Cell>(ch | (attr << 8));
        if (++column > 80) {
          column = 1;
          Scroll();
        }
    }
  }
  void Write(std::string_view text) {
    for (char c : text) Write(static_cast<std::uint8_t>(c));
  }

  // What the door draws for the door information it read.
  void DrawDoorInfo(const DoorInfoModel& m) {
    attr = 0x3F;  // white on cyan
    MoveCursor(1);
    Write(m.first_name);
    Write(" ");
    Write(m.last_name);
    MoveCursor(43);
    Write("Com Port ");
    Write(m.port_text);
    MoveCursor(60);
    if (m.local_port)
      Write("Local");
    else if (m.baud_text != "0")
      Write(m.baud_text);
  }

 private:
  void Scroll() {
    for (Cell& c : cells) c = static_cast<Cell>(' ' | (attr << 8));
  }
};

}  // namespace mivo::model
