// An emulator on a fake 80 x 25 console whose window is rows 1 to 24, as the
// door has it, with a recording music sink and a marked status row.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "emulator/emulator.h"
#include "emulator/screen_access.h"
#include "support/fakes.h"

namespace mivo::testing {

class RecordingMusic : public MusicSink {
 public:
  void PlayMusic(const CountedString& text) override {
    played.push_back(text.str());
    if (caller != nullptr) caller_had.push_back(*caller);
  }
  std::vector<std::string> played;
  // With a caller's bytes to watch, what they were as each piece played.
  const std::string* caller = nullptr;
  std::vector<std::string> caller_had;
};

struct EmulatorRig {
  enum class Start {
    kBlank,    // as a page starts: window cleared in attribute 3
    kPattern,  // every window cell distinct by row and column, attribute 7
  };

  explicit EmulatorRig(Start start = Start::kBlank) {
    Console& c = f.console;
    Screen& s = c.GetScreen();
    for (int col = 1; col <= 80; ++col) s.SetCell(col, 25, MakeCell('#', 0x70));
    c.SetWindow(1, 1, 80, 24);
    emu.EmulatorReset();
    c.EraseWindow();
    if (start == Start::kPattern)
      for (int r = 1; r <= 24; ++r) {
        const std::string row = PatternRow(r);
        for (int col = 1; col <= 80; ++col)
          s.SetCell(col, r, MakeCell(static_cast<std::uint8_t>(row[col - 1]), 7));
      }
  }

  // The start pattern of one row: 80 characters.
  static std::string PatternRow(int row) {
    static constexpr char kSymbols[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string s;
    for (int c = 1; c <= 80; ++c) s.push_back(kSymbols[(row - 1 + c - 1) % 36]);
    return s;
  }

  void Put(std::string_view bytes) {
    emu.PutBytes(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  }
  void PutEach(std::string_view bytes) {
    for (char b : bytes) emu.EmulatorPutChar(static_cast<std::uint8_t>(b));
  }

  // Window row as CP437 bytes, trailing blanks removed.
  std::string Row(int row) const {
    std::string s = f.RowText(row);
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
  }
  std::string FullRow(int row) const { return f.RowText(row); }
  std::uint8_t Attr(int column, int row) const { return f.AttrAt(column, row); }
  // Attributes of a cell range in one row, as two hex digits each.
  std::string Attrs(int row, int from, int to) const {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string s;
    for (int c = from; c <= to; ++c) {
      if (!s.empty()) s.push_back(' ');
      s.push_back(kHex[Attr(c, row) >> 4]);
      s.push_back(kHex[Attr(c, row) & 15]);
    }
    return s;
  }
  std::string Cursor() const {
    return std::to_string(f.console.CursorColumn()) + "," + std::to_string(f.console.CursorRow());
  }
  std::uint8_t TextAttr() const { return f.console.TextAttr(); }

  // Everything a script can change, for comparing two runs.
  struct Snapshot {
    std::vector<CellWord> cells;
    int column, row;
    std::uint8_t text_attr, emulator_attr;
    bool insert_mode, in_ground;
    std::vector<std::string> played;
    bool operator==(const Snapshot&) const = default;
  };
  Snapshot Snap() const {
    return {f.console.GetScreen().Cells(), f.console.CursorColumn(), f.console.CursorRow(),
            f.console.TextAttr(),          emu.EmulatorAttr(),       emu.InsertMode(),
            emu.InGround(),                music.played};
  }

  FakeConsole f;
  ScreenAccess screen{f.console};
  RecordingMusic music;
  Emulator emu{f.console, screen, &music};
};

}  // namespace mivo::testing
