// Emulator throughput on three corpora made here: plain CP437 text, colour
// ANSI art, and the door's own traffic. libvterm, fed the same bytes, is the
// peer; a loop that only stores each byte into a grid is the ceiling.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "console/console.h"
#include "emulator/emulator.h"
#include "emulator/render.h"
#include "emulator/screen_access.h"

#ifdef MIVO_HAVE_VTERM
#include <vterm.h>
#endif

namespace {

using mivo::Console;
using mivo::Emulator;
using mivo::ScreenAccess;

constexpr std::size_t kCorpusBytes = 1 << 20;

std::string Esc(const std::string& s) { return "\x1b[" + s; }

std::string PlainText() {
  std::mt19937 rng(1);
  std::string s;
  while (s.size() < kCorpusBytes) {
    const int len = 40 + static_cast<int>(rng() % 39);
    for (int i = 0; i < len; ++i) s.push_back(static_cast<char>(32 + rng() % 224));
    s += "\r\n";
  }
  return s;
}

// Colour art as drawing programs save it: a colour change every few cells,
// runs of shading blocks, cursor-forward gaps, repositioning, some AVATAR.
std::string AnsiArt() {
  std::mt19937 rng(2);
  static const char kBlocks[] = "\xdb\xdb\xdb\xb0\xb1\xb2\xdc\xdf\xdd\xde ";
  std::string s = Esc("0m") + Esc("2J");
  while (s.size() < kCorpusBytes) {
    for (int col = 0; col < 80;) {
      const unsigned pick = rng() % 16;
      if (pick < 6) {
        s += Esc("0;" + std::string(rng() % 2 ? "1;" : "") + std::to_string(30 + rng() % 8) +
                 ";" + std::to_string(40 + rng() % 8) + "m");
      } else if (pick < 9) {
        s += Esc(std::to_string(30 + rng() % 8) + "m");
      } else if (pick == 9) {
        const int n = 1 + static_cast<int>(rng() % 6);
        s += Esc(std::to_string(n) + "C");
        col += n;
        continue;
      } else if (pick == 10) {
        const int n = 2 + static_cast<int>(rng() % 10);
        s += "\x19";
        s.push_back(kBlocks[rng() % (sizeof kBlocks - 1)]);
        s.push_back(static_cast<char>(n));
        col += n;
        continue;
      } else if (pick == 11) {
        // Any attribute but 1Ah, which would end the page for --render.
        s += "\x16\x01";
        const unsigned attr = rng() % 127;
        s.push_back(static_cast<char>(attr < 0x1A ? attr : attr + 1));
      }
      const int run = 1 + static_cast<int>(rng() % 7);
      for (int i = 0; i < run; ++i) s.push_back(kBlocks[rng() % (sizeof kBlocks - 1)]);
      col += run;
    }
    s += "\r\n";
    if (rng() % 8 == 0) s += Esc(std::to_string(1 + rng() % 24) + ";" + std::to_string(1 + rng() % 80) + "H");
  }
  return s;
}

// What the door itself sends: clear screen, page line, menu bar redraws.
std::string DoorTraffic() {
  std::mt19937 rng(3);
  std::string s;
  while (s.size() < kCorpusBytes) {
    s += Esc("2J") + Esc("0;1;37;40m") + "Mivo-News page " + std::to_string(1 + rng() % 40) +
         " of 40\r\n";
    for (int i = 0; i < 6; ++i) {
      const int choice = static_cast<int>(rng() % 3);
      s += Esc("23;10H");
      const char* names[] = {" Next ", " Prev ", " Exit "};
      for (int b = 0; b < 3; ++b) {
        s += b == choice ? Esc("0;1;36;44m") : Esc("0;36;40m");
        s += names[b];
        s += Esc("0;30;40m") + "  ";
      }
      s += Esc("0;1;5;33;44m") + Esc("24;1H") + "Use the arrow keys and Enter" + Esc("0;37;40m");
    }
  }
  return s;
}

const std::string& Corpus(int which) {
  static const std::array<std::string, 3> corpora = {PlainText(), AnsiArt(), DoorTraffic()};
  return corpora[which];
}
const char* kCorpusNames[] = {"plain", "ansi_art", "door"};

struct Door {
  mivo::SilentPlatform silent;
  Console console{silent.AsServices()};
  ScreenAccess screen{console};
  Emulator emu{console, screen, nullptr};
  Door() {
    console.SetWindow(1, 1, 80, 24);
    emu.EmulatorReset();
    console.EraseWindow();
  }
};

void Finish(benchmark::State& state, int which) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(Corpus(which).size()));
  state.SetLabel(kCorpusNames[which]);
}

// The byte path: one EmulatorPutChar per byte (what the door shows on the
// local screen alone).
void BM_EmulatorPutChar(benchmark::State& state) {
  const int which = static_cast<int>(state.range(0));
  const std::string& bytes = Corpus(which);
  Door door;
  for (auto _ : state) {
    for (char b : bytes) door.emu.EmulatorPutChar(static_cast<std::uint8_t>(b));
    benchmark::DoNotOptimize(door.console.GetScreen().RowCells(1));
  }
  Finish(state, which);
}
BENCHMARK(BM_EmulatorPutChar)->DenseRange(0, 2);

// A whole buffer at once (plain-text runs go to the console in one call).
void BM_EmulatorPutBytes(benchmark::State& state) {
  const int which = static_cast<int>(state.range(0));
  const std::string& bytes = Corpus(which);
  Door door;
  for (auto _ : state) {
    door.emu.PutBytes(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    benchmark::DoNotOptimize(door.console.GetScreen().RowCells(1));
  }
  Finish(state, which);
}
BENCHMARK(BM_EmulatorPutBytes)->DenseRange(0, 2);

// mivonews --render on the same bytes: the page read from a file, through
// the page path, and the window dumped as cells.
void BM_Render(benchmark::State& state) {
  const int which = static_cast<int>(state.range(0));
  const std::string& bytes = Corpus(which);
  const std::filesystem::path path = std::filesystem::temp_directory_path() /
                                     ("emulator_bench_" + std::to_string(getpid()) + ".ans");
  std::ofstream(path, std::ios::binary) << bytes;
  std::string out;
  for (auto _ : state) {
    if (!mivo::RenderPage(path.string(), mivo::RenderFormat::kCells, out, nullptr)) {
      state.SkipWithError("cannot render the corpus");
      break;
    }
    benchmark::DoNotOptimize(out.data());
  }
  std::filesystem::remove(path);
  Finish(state, which);
}
BENCHMARK(BM_Render)->DenseRange(0, 2);

#ifdef MIVO_HAVE_VTERM
void BM_Libvterm(benchmark::State& state) {
  const int which = static_cast<int>(state.range(0));
  const std::string& bytes = Corpus(which);
  VTerm* vt = vterm_new(25, 80);
  vterm_set_utf8(vt, 0);
  VTermScreen* screen = vterm_obtain_screen(vt);
  vterm_screen_reset(screen, 1);
  for (auto _ : state) {
    vterm_input_write(vt, bytes.data(), bytes.size());
    benchmark::ClobberMemory();
  }
  vterm_free(vt);
  Finish(state, which);
}
BENCHMARK(BM_Libvterm)->DenseRange(0, 2);
#endif

// The ceiling: each byte stored into an 80 x 24 grid, nothing interpreted.
void BM_StoreOnly(benchmark::State& state) {
  const int which = static_cast<int>(state.range(0));
  const std::string& bytes = Corpus(which);
  std::vector<std::uint16_t> grid(80 * 24);
  for (auto _ : state) {
    std::size_t pos = 0;
    for (char b : bytes) {
      grid[pos] = static_cast<std::uint16_t>(static_cast<std::uint8_t>(b) | 0x0700);
      if (++pos == grid.size()) pos = 0;
    }
    benchmark::DoNotOptimize(grid.data());
    benchmark::ClobberMemory();
  }
  Finish(state, which);
}
BENCHMARK(BM_StoreOnly)->DenseRange(0, 2);

}  // namespace

// --write-corpora=DIR writes the corpora there as plain.ans, ansi_art.ans and
// door.ans (bench/render_process.py renders them); anything else goes to
// Google Benchmark.
int main(int argc, char** argv) {
  const std::string flag = "--write-corpora=";
  if (argc == 2 && std::string(argv[1]).rfind(flag, 0) == 0) {
    const std::filesystem::path dir = std::string(argv[1]).substr(flag.size());
    for (int which = 0; which < 3; ++which)
      std::ofstream(dir / (std::string(kCorpusNames[which]) + ".ans"), std::ios::binary) << Corpus(which);
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
