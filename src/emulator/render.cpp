// A page through the emulator on a silent console, dumped as cells, text,
// coloured text, a picture or a web page.
#include "emulator/render.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "console/console.h"
#include "console/cp437.h"
#include "console/services.h"
#include "emulator/emulator.h"
#include "emulator/render_html.h"
#include "emulator/render_png.h"
#include "emulator/screen_access.h"

namespace mivo {

namespace {

constexpr int kColumns = 80;
constexpr int kWindowRows = 24;

void AppendHex(std::string& out, std::uint8_t value) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  out.push_back(kHex[value >> 4]);
  out.push_back(kHex[value & 15]);
}

bool IsBlank(CellWord cell) { return CellChar(cell) == ' ' || CellChar(cell) == 0; }

void DumpCells(const Console& console, std::string& out) {
  const Screen& s = console.GetScreen();
  for (int row = 1; row <= kWindowRows; ++row) {
    for (int col = 1; col <= kColumns; ++col) {
      if (col > 1) out.push_back(' ');
      AppendHex(out, CellChar(s.Cell(col, row)));
      AppendHex(out, CellAttr(s.Cell(col, row)));
    }
    out.push_back('\n');
  }
  out += "cursor " + std::to_string(console.CursorColumn()) + " " +
         std::to_string(console.CursorRow()) + " attr ";
  AppendHex(out, console.TextAttr());
  out.push_back('\n');
}

void DumpText(const Console& console, std::string& out) {
  const Screen& s = console.GetScreen();
  for (int row = 1; row <= kWindowRows; ++row) {
    int last = kColumns;
    while (last >= 1 && IsBlank(s.Cell(last, row))) --last;
    for (int col = 1; col <= last; ++col) out += Cp437ToUtf8(CellChar(s.Cell(col, row)));
    out.push_back('\n');
  }
}

// SGR for a PC attribute on a 16-colour terminal: the bright foregrounds are
// 90 to 97, the blink bit is real blink.
std::string Sgr(std::uint8_t attr) {
  const int fg = PcToAnsiColour(attr & 0x0F);
  const int bg = PcToAnsiColour((attr >> 4) & 0x07);
  std::string s = "\x1b[0;";
  if (attr & 0x80) s += "5;";
  s += std::to_string((fg & 8 ? 90 : 30) + (fg & 7)) + ";" + std::to_string(40 + bg) + "m";
  return s;
}

void DumpAnsi(const Console& console, std::string& out) {
  const Screen& s = console.GetScreen();
  for (int row = 1; row <= kWindowRows; ++row) {
    // Trailing blanks on black go; blanks on a colour show, so they stay.
    int last = kColumns;
    while (last >= 1 && IsBlank(s.Cell(last, row)) && (CellAttr(s.Cell(last, row)) & 0x70) == 0)
      --last;
    int current = -1;
    for (int col = 1; col <= last; ++col) {
      const CellWord cell = s.Cell(col, row);
      if (CellAttr(cell) != current) {
        current = CellAttr(cell);
        out += Sgr(CellAttr(cell));
      }
      out += Cp437ToUtf8(CellChar(cell));
    }
    out += "\x1b[0m\n";
  }
}

}  // namespace

PageEmulator::PageEmulator()
    : console_(silent_.AsServices()),
      screen_(console_),
      emulator_(console_, screen_, nullptr) {  // music parsed, never played
  console_.Resize(kColumns, 25);
  console_.SetWindow(1, 1, kColumns, kWindowRows);
  // As the door starts a page: start values, window cleared in attribute 3.
  emulator_.EmulatorReset();
  console_.EraseWindow();
}

bool RenderPage(const std::string& host_path, RenderFormat format, std::string& out,
                std::string* error) {
  std::error_code ec;
  std::ifstream file;
  if (!std::filesystem::is_directory(host_path, ec)) file.open(host_path, std::ios::binary);
  if (!file.is_open()) {
    if (error != nullptr) *error = "cannot read " + host_path;
    return false;
  }
  // In pieces through the page path, as the door shows a page, up to the
  // end-of-text byte: previewing a page costs what showing it costs.
  PageEmulator page;
  std::vector<std::uint8_t> piece(64 * 1024);
  while (file) {
    file.read(reinterpret_cast<char*>(piece.data()), static_cast<std::streamsize>(piece.size()));
    const auto got = static_cast<std::size_t>(file.gcount());
    if (got == 0) break;
    const void* end = std::memchr(piece.data(), 0x1A, got);
    page.Put(piece.data(), end == nullptr ? got
                                          : static_cast<std::size_t>(
                                                static_cast<const std::uint8_t*>(end) - piece.data()));
    if (end != nullptr) break;
  }
  if (file.bad()) {
    if (error != nullptr) *error = "cannot read " + host_path;
    return false;
  }
  RenderWindow(page.GetConsole(), format, out,
               std::filesystem::path(host_path).filename().string());
  return true;
}

void RenderWindow(const Console& console, RenderFormat format, std::string& out,
                  const std::string& title) {
  out.clear();
  switch (format) {
    case RenderFormat::kCells: DumpCells(console, out); break;
    case RenderFormat::kText: DumpText(console, out); break;
    case RenderFormat::kAnsi: DumpAnsi(console, out); break;
    case RenderFormat::kPng: out = WindowPng(console.GetScreen(), kWindowRows); break;
    case RenderFormat::kHtml:
      out = WindowHtml(console.GetScreen(), kWindowRows, HtmlPage{title, {}, {}});
      break;
  }
}

}  // namespace mivo
