// Pages of ANSI art made in code, in the ways art groups and BBS adverts
// draw them: full 80-column rows with and without a line end, art taller
// than the screen, tabs, form feeds and clears, an ESC that is no sequence,
// cursor moves right after column 80, colours the PC reads its own way,
// AVATAR repeats. Deterministic from the seed, so a failure names its page.
#pragma once

#include <cstdint>
#include <random>
#include <string>

namespace mivo::testing {

class ArtGenerator {
 public:
  explicit ArtGenerator(std::uint32_t seed) : random_(seed) {}

  // One page: a few blocks of the kinds below, in a random order.
  std::string Page() {
    std::string page;
    if (Chance(2)) page += Chance(2) ? "\x1b[2J" : "\x0c";
    const int blocks = 2 + Below(6);
    for (int b = 0; b < blocks; ++b) {
      switch (Below(9)) {
        case 0: page += FullRows(true); break;
        case 1: page += FullRows(false); break;
        case 2: page += Tabbed(); break;
        case 3: page += MovesAfterTheLastColumn(); break;
        case 4: page += EscapesShown(); break;
        case 5: page += Clears(); break;
        case 6: page += Scattered(); break;
        case 7: page += Edits(); break;
        default: page += Repeats(); break;
      }
    }
    return page;
  }

  // Rows of exactly 80 cells in colour, each with CR LF after it or none
  // (the console's wrap ends the row), from 3 to 40 of them: taller than
  // the screen scrolls it.
  std::string FullRows(bool line_ends) {
    std::string s = Position(1 + Below(24), 1);
    const int rows = 3 + Below(38);
    for (int r = 0; r < rows; ++r) {
      s += ColouredCells(80);
      if (line_ends) s += Chance(8) ? "\n" : "\r\n";
    }
    return s;
  }

  // Lines with TABs between words, some reaching past column 72.
  std::string Tabbed() {
    std::string s;
    const int lines = 1 + Below(6);
    for (int l = 0; l < lines; ++l) {
      int column = 1;
      while (column < 90) {
        const int n = Below(12);
        s += Colour() + Text(n);
        column += n;
        s += '\t';
        column = (column / 8 + 1) * 8;
      }
      s += "\r\n";
    }
    return s;
  }

  // A row filled to column 80, then what the art does next: a CR, an LF, a
  // BS, a TAB, a cursor move or position, a save and restore, a colour, an
  // erase.
  std::string MovesAfterTheLastColumn() {
    std::string s = Position(1 + Below(24), 1) + ColouredCells(80);
    static const char* const kNext[] = {
        "\r",      "\n",         "\r\n",         "\b",        "\t",       "\x1b[A",
        "\x1b[2B", "\x1b[C",     "\x1b[5D",      "\x1b[1;1H", "\x1b[H",   "\x1b[s",
        "\x1b[u",  "\x1b[1;33m", "\x1b[K",       "\x1b[J",    "\x1b[2J",  "\x0c",
        "\x07",    "\x1bX",      "\x16\x01\x1f", "\x19-\x03", "\x16\x05",
    };
    s += kNext[Below(sizeof kNext / sizeof kNext[0])];
    return s + Text(Below(10));
  }

  // An ESC that opens no sequence: shown as a glyph, the byte after it too.
  std::string EscapesShown() {
    static const char* const kShown[] = {"\x1b\x41",  // ESC A
                                         "\x1b\x1b[31m",  "\x1b ",       "\x1b\r", "\x1b\x19*\x04",
                                         "\x1b[1;\x1b[m", "\x1b\x1b",    "\x1b\t", "\x1b\x08",
                                         "\x1b\n",        "\x1b\x16\x05"};
    std::string s = Position(1 + Below(24), 1 + Below(80));
    const int n = 1 + Below(4);
    for (int i = 0; i < n; ++i)
      s += Text(Below(5)) + kShown[Below(sizeof kShown / sizeof kShown[0])];
    return s;
  }

  // Clears mid-page, with text after them that relies on the home.
  std::string Clears() {
    static const char* const kClears[] = {"\x1b[2J", "\x0c",   "\x1b[J",  "\x1b[1J", "\x1b[0J",
                                          "\x1b[3J", "\x1b[K", "\x1b[1K", "\x1b[2K"};
    return Position(1 + Below(24), 1 + Below(80)) + Colour() + Text(Below(30)) +
           kClears[Below(sizeof kClears / sizeof kClears[0])] + Text(1 + Below(20));
  }

  // Cells placed by cursor moves, some of which the console refuses and a
  // terminal would clamp, colours of every kind, sequences the console does
  // not know.
  std::string Scattered() {
    std::string s;
    const int n = 5 + Below(30);
    for (int i = 0; i < n; ++i) {
      switch (Below(12)) {
        case 0: s += Position(1 + Below(30), 1 + Below(95)); break;
        case 1: s += "\x1b[" + std::to_string(1 + Below(90)) + "C"; break;
        case 2: s += "\x1b[" + std::to_string(1 + Below(30)) + "A"; break;
        case 3: s += "\x1b[" + std::to_string(1 + Below(30)) + "B"; break;
        case 4: s += "\x1b[" + std::to_string(1 + Below(90)) + "D"; break;
        case 5: s += Chance(2) ? "\x1b[s" : "\x1b[u"; break;
        case 6: s += OddColour(); break;
        case 7: s += Chance(2) ? "\x1b[?25l" : "\x1b[1;24r"; break;
        case 8: s += '\b'; break;
        default: s += Colour() + Text(1 + Below(20)); break;
      }
    }
    return s;
  }

  // Line and character edits.
  std::string Edits() {
    static const char* const kEdits[] = {"\x1b[L", "\x1b[2L", "\x1b[1M", "\x1b[3M",
                                         "\x1b[P", "\x1b[4P", "\x1b[@",  "\x1b[3@"};
    std::string s = Position(1 + Below(24), 1) + ColouredCells(80 + Below(80));
    const int n = 1 + Below(4);
    for (int i = 0; i < n; ++i)
      s += Position(1 + Below(24), 1 + Below(80)) + kEdits[Below(sizeof kEdits / sizeof kEdits[0])];
    return s;
  }

  // AVATAR colours and ^Y repeats across the row's end.
  std::string Repeats() {
    std::string s = Position(1 + Below(24), 1 + Below(80));
    const int n = 2 + Below(8);
    for (int i = 0; i < n; ++i) {
      s += "\x16\x01";
      s.push_back(static_cast<char>(1 + Below(127)));
      s += "\x19";
      s.push_back(Glyph());
      s.push_back(static_cast<char>(1 + Below(100)));
      if (Chance(3)) s += "\r\n";
    }
    return s;
  }

 private:
  int Below(int n) { return static_cast<int>(random_() % static_cast<std::uint32_t>(n)); }
  bool Chance(int one_in) { return Below(one_in) == 0; }

  static std::string Position(int row, int column) {
    return "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H";
  }
  // The colours most art uses: bold and blink, foreground and background.
  std::string Colour() {
    std::string s = "\x1b[0;";
    if (Chance(2)) s += "1;";
    if (Chance(6)) s += "5;";
    return s + "3" + std::to_string(Below(8)) + ";4" + std::to_string(Below(8)) + "m";
  }
  // Codes that the PC reads its own way, or not at all.
  std::string OddColour() {
    static const char* const kOdd[] = {"\x1b[4m",     "\x1b[7m",  "\x1b[8m",        "\x1b[22m",
                                       "\x1b[39;49m", "\x1b[93m", "\x1b[38;5;200m", "\x1b[m",
                                       "\x1b[2;3m",   "\x1b[287m"};
    return kOdd[Below(sizeof kOdd / sizeof kOdd[0])];
  }
  // A glyph byte: block and box characters mostly, some letters and the
  // control bytes the console shows as glyphs.
  char Glyph() {
    static constexpr char kGlyphs[] =
        "\xdb\xdb\xdc\xdf\xb0\xb1\xb2\xc4\xcd\xba\xb3\xfe ..oO#@\x01\x02\x03\x04\x0e\x0f\x1e";
    return kGlyphs[Below(sizeof kGlyphs - 1)];
  }
  std::string Text(int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s.push_back(Glyph());
    return s;
  }
  // n cells with colour changes between runs of glyphs.
  std::string ColouredCells(int n) {
    std::string s;
    while (n > 0) {
      const int run = 1 + Below(n < 12 ? n : 12);
      s += Colour() + Text(run);
      n -= run;
    }
    return s;
  }

  std::mt19937 random_;
};

}  // namespace mivo::testing
