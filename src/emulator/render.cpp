// A page through the emulator on a silent console, dumped as cells, text,
// coloured text, a picture or a web page.
#include "emulator/render.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

#include "base/cp437.h"
#include "console/console.h"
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
  // Each cell as four hex digits and a separator, written in place.
  static constexpr char kHex[] = "0123456789ABCDEF";
  const Screen& s = console.GetScreen();
  const std::size_t start = out.size();
  out.resize(start + static_cast<std::size_t>(kWindowRows) * kColumns * 5);
  char* o = out.data() + start;
  for (int row = 1; row <= kWindowRows; ++row) {
    for (int col = 1; col <= kColumns; ++col) {
      const CellWord cell = s.Cell(col, row);
      o[0] = kHex[(cell >> 4) & 15];
      o[1] = kHex[cell & 15];
      o[2] = kHex[cell >> 12];
      o[3] = kHex[(cell >> 8) & 15];
      o[4] = col < kColumns ? ' ' : '\n';
      o += 5;
    }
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
  // The C library's files: no stream or locale set up for one read.
  std::FILE* file = std::fopen(host_path.c_str(), "rb");
  if (file == nullptr) {
    if (error != nullptr) *error = "cannot read " + host_path;
    return false;
  }
  // In pieces through the page path, as the door shows a page, up to the
  // end-of-text byte: previewing a page costs what showing it costs.
  PageEmulator page;
  constexpr std::size_t kPiece = 64 * 1024;
  const std::unique_ptr<std::uint8_t[]> piece(new std::uint8_t[kPiece]);  // no need to clear it
  while (const std::size_t got = std::fread(piece.get(), 1, kPiece, file)) {
    const void* end = std::memchr(piece.get(), 0x1A, got);
    page.Put(piece.get(),
             end == nullptr
                 ? got
                 : static_cast<std::size_t>(static_cast<const std::uint8_t*>(end) - piece.get()));
    if (end != nullptr) break;
  }
  const bool failed = std::ferror(file) != 0;  // a directory among others
  std::fclose(file);
  if (failed) {
    if (error != nullptr) *error = "cannot read " + host_path;
    return false;
  }
  RenderWindow(page.GetConsole(), format, out,
               format == RenderFormat::kHtml ? std::filesystem::path(host_path).filename().string()
                                             : std::string());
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
