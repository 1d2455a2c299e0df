// Any bytes through the emulator: nothing outside the text window changes,
// the cursor stays inside it, music pieces stay within 1..121 characters, and
// the whole-buffer path and a run in pieces of 1 to 8 bytes (cut wherever
// the input says) end exactly as the byte-by-byte path.
//
// The text-run loop's two builds (SSE2 and portable) draw the same cells from
// every offset of the input. The syntax layer alone, fed the same pieces,
// reports every byte once (text, control bytes and sequence spans give the
// input back) and ends in the emulator's state.
//
// The first input byte picks the window: even gives the door's rows 1 to 24,
// odd a window taken from the next four bytes.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "console/console.h"
#include "console/services.h"
#include "emulator/emulator.h"
#include "emulator/screen_access.h"
#include "emulator/syntax.h"
#include "emulator/text_run.h"

namespace {

using namespace mivo;

class CheckedMusic : public MusicSink {
 public:
  void PlayMusic(const CountedString& text) override {
    if (text.empty() || text.size() > Emulator::kMusicPiece) std::abort();
    ++pieces;
  }
  int pieces = 0;
};

struct Rig {
  SilentPlatform silent;
  Console console{silent.AsServices()};
  ScreenAccess screen{console};
  CheckedMusic music;
  Emulator emu{console, screen, &music};

  Rig(int x1, int y1, int x2, int y2) {
    Screen& s = console.GetScreen();
    for (int r = 1; r <= s.Rows(); ++r)
      for (int c = 1; c <= s.Columns(); ++c)
        s.SetCell(c, r, MakeCell(static_cast<std::uint8_t>(c + r * 7), static_cast<std::uint8_t>(r)));
    console.SetWindow(x1, y1, x2, y2);
    emu.EmulatorReset();
  }
  bool Inside(int c, int r) const {
    return c >= console.WindowLeft() && c <= console.WindowRight() && r >= console.WindowTop() &&
           r <= console.WindowBottom();
  }
  void CheckCursor() const {
    const Screen& s = console.GetScreen();
    if (!Inside(s.CursorColumn(), s.CursorRow())) std::abort();
  }
};

// The bytes as the syntax layer reports them on the wire.
struct Wire : syntax::IgnoreEvents {
  std::vector<std::uint8_t> bytes;
  void Text(const std::uint8_t* p, std::size_t n, std::size_t readable) {
    if (n == 0 || readable < n) std::abort();
    for (std::size_t i = 0; i < n; ++i)
      if (p[i] < 32) std::abort();
    bytes.insert(bytes.end(), p, p + n);
  }
  void Control(std::uint8_t c) {
    if (c >= 32 || c == 27 || c == 22 || c == 25) std::abort();
    bytes.push_back(c);
  }
  void Sequence(const std::uint8_t* p, std::size_t n) { bytes.insert(bytes.end(), p, p + n); }
  void AvatarPattern(const std::uint8_t*, std::size_t n, std::uint8_t) {
    if (n > syntax::kMaxArgs - 2) std::abort();
  }
  void Music(const CountedString& piece) {
    if (piece.empty() || piece.size() > syntax::kMusicPiece) std::abort();
  }
  void Shown(const std::uint8_t*, std::size_t n) {
    if (n == 0 || n > 2) std::abort();
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  int x1 = 1, y1 = 1, x2 = 80, y2 = 24;
  if (size >= 5 && (data[0] & 1)) {
    x1 = 1 + data[1] % 80;
    x2 = x1 + data[2] % (81 - x1);
    y1 = 1 + data[3] % 25;
    y2 = y1 + data[4] % (26 - y1);
    data += 5;
    size -= 5;
  } else if (size >= 1) {
    ++data;
    --size;
  }

#if defined(__SSE2__)
  for (std::size_t at = 0; at < size; ++at) {
    // Rooms of the widest row and of the input's next byte, read to the end.
    for (const std::size_t room : {std::size_t{132}, std::size_t{data[at] % 40u}}) {
      const std::size_t n = std::min(size - at, room);
      CellWord portable[132 + Screen::kSlack] = {}, sse2[132 + Screen::kSlack] = {};
      const std::size_t a = text_run::DrawPortable(data + at, n, n, 0x1700, portable);
      if (text_run::DrawSse2(data + at, n, size - at, 0x1700, sse2) != a ||
          !std::equal(portable, portable + 132 + Screen::kSlack, sse2))
        std::abort();
    }
  }
#endif

  Rig each(x1, y1, x2, y2);
  Rig whole(x1, y1, x2, y2);
  Rig pieces(x1, y1, x2, y2);
  const std::vector<CellWord> before = each.console.GetScreen().Cells();

  for (std::size_t i = 0; i < size; ++i) {
    each.emu.EmulatorPutChar(data[i]);
    each.CheckCursor();
  }
  whole.emu.PutBytes(data, size);
  whole.CheckCursor();
  Syntax syntax;
  Wire wire;
  for (std::size_t at = 0; at < size;) {
    const std::size_t piece = std::min<std::size_t>(1 + data[at] % 8, size - at);
    pieces.emu.PutBytes(data + at, piece);
    syntax.Feed(data + at, piece, wire);
    at += piece;
  }
  if (wire.bytes != std::vector<std::uint8_t>(data, data + size) ||
      syntax.InGround() != each.emu.InGround())
    std::abort();

  const Screen& s = each.console.GetScreen();
  for (int r = 1; r <= s.Rows(); ++r)
    for (int c = 1; c <= s.Columns(); ++c)
      if (!each.Inside(c, r) && s.Cell(c, r) != before[(r - 1) * s.Columns() + (c - 1)]) std::abort();

  for (const Rig* other : {&whole, &pieces})
    if (other->console.GetScreen().Cells() != s.Cells() ||
        other->console.CursorColumn() != each.console.CursorColumn() ||
        other->console.CursorRow() != each.console.CursorRow() ||
        other->console.TextAttr() != each.console.TextAttr() ||
        other->emu.EmulatorAttr() != each.emu.EmulatorAttr() ||
        other->emu.InsertMode() != each.emu.InsertMode() ||
        other->emu.InGround() != each.emu.InGround() || other->music.pieces != each.music.pieces)
      std::abort();
  return 0;
}
