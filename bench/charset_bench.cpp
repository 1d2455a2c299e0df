// The caller's copy: the door's whole page path for colour art (the output
// channel: the emulator's pass, the caller's copy, telnet, the buffered link
// on a line that only counts), plain and in UTF-8 (its AVATAR commands as
// ANSI, the default, and passed on as they are).
// With --pages=DIR (bench/art_pages.py's box.ans and dense.ans), the same
// page path for those pages, a code page 437 caller and a UTF-8 one on a
// raw link, each as the door reads a page.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "console/console.h"
#include "doorlink/caller_link.h"
#include "doorlink/charset.h"
#include "doorlink/output_channel.h"
#include "doorlink/telnet.h"
#include "emulator/emulator.h"
#include "emulator/screen_access.h"
#include "link/buffered_link.h"

namespace {

// Runs of one to six block and line glyphs, each in its own colours.
std::string ColourArt(std::size_t size) {
  std::mt19937 random(1);
  std::string page;
  while (page.size() < size) {
    for (int cells = 0; cells < 80;) {
      page += "\x1b[" + std::to_string(30 + random() % 8) + ";" +
              std::to_string(40 + random() % 8) + "m";
      const int run = 1 + static_cast<int>(random() % 6);
      for (int k = 0; k < run && cells < 80; ++k, ++cells)
        page += static_cast<char>(0xB0 + random() % 0x30);
    }
    page += "\r\n";
  }
  page.resize(size);
  return page;
}

// A caller's line that takes every byte at once and only counts them.
class CountingChannel : public mivo::LinkChannel {
 public:
  long Read(std::uint8_t*, std::size_t, std::string*) override { return kNothingYet; }
  long Write(const std::uint8_t*, std::size_t n, std::string*) override {
    sent += n;
    return static_cast<long>(n);
  }
  Waited Wait(Awaited, Deadline, std::string*) override { return Waited::kReady; }
  bool HungUp(std::string*) override { return false; }
  int WaitHandle() const override { return -1; }
  void CheckEnd(mivo::ProgramEnd&) override {}
  std::size_t sent = 0;
};

// The output channel over the buffered link on a counting line, as the door
// has it for a page.
struct PagePath {
  explicit PagePath(bool utf8, bool telnet) {
    auto channel = std::make_unique<CountingChannel>();
    counting = channel.get();
    mivo::LinkOpener opener = mivo::OpenerOver(
        mivo::BufferedLink::Share(std::move(channel), "counting", *silent.AsServices().end));
    if (telnet) opener = mivo::WithTelnet(std::move(opener), mivo::TelnetMode::kOffer);
    if (utf8) opener = mivo::WithCharset(std::move(opener), mivo::Charset::kUtf8);
    link = std::make_unique<mivo::CallerLink>(console, opener);
    link->SetPort(1);
    output = std::make_unique<mivo::OutputChannel>(*link, emulator);
    console.SetWindow(1, 1, 80, 24);
    emulator.EmulatorReset();
  }
  // The page in the 64 KiB blocks it is read in.
  void Send(const std::string& page) {
    constexpr std::size_t kBlock = 64 * 1024;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(page.data());
    for (std::size_t at = 0; at < page.size(); at += kBlock)
      output->SendBoth(bytes + at, std::min(kBlock, page.size() - at));
  }
  std::size_t Sent() {
    link->Flush();
    return counting->sent;
  }

  mivo::SilentPlatform silent;
  mivo::Console console{silent.AsServices()};
  mivo::ScreenAccess screen{console};
  mivo::Emulator emulator{console, screen, nullptr};
  CountingChannel* counting = nullptr;
  std::unique_ptr<mivo::CallerLink> link;
  std::unique_ptr<mivo::OutputChannel> output;
};

void BM_PagePath(benchmark::State& state) {
  const bool utf8 = state.range(0) != 0;
  const std::string page = ColourArt(1 << 20);
  PagePath path(utf8, utf8);
  if (state.range(0) == 2) path.output->SetAvatarMode(mivo::AvatarMode::kPass);
  for (auto _ : state) path.Send(page);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * page.size()));
  state.counters["wire_per_byte"] =
      static_cast<double>(path.Sent()) / static_cast<double>(state.iterations() * page.size());
  state.SetLabel(!utf8 ? "plain" : state.range(0) == 2 ? "utf8_telnet_avatar_pass" : "utf8_telnet");
}
BENCHMARK(BM_PagePath)->Arg(0)->Arg(1)->Arg(2);

// A page read from a file, to a code page 437 caller (0) or a UTF-8 one (1)
// on a raw link.
void PageFromFile(benchmark::State& state, const std::string& page) {
  const bool utf8 = state.range(0) != 0;
  PagePath path(utf8, false);
  for (auto _ : state) path.Send(page);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * page.size()));
  state.counters["wire_per_byte"] =
      static_cast<double>(path.Sent()) / static_cast<double>(state.iterations() * page.size());
  state.SetLabel(utf8 ? "utf8" : "cp437");
}

}  // namespace

int main(int argc, char** argv) {
  const std::string flag = "--pages=";
  std::vector<std::string> pages;  // kept for the benchmarks' lifetime
  pages.reserve(2);
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], flag.c_str(), flag.size()) != 0) continue;
    const std::string dir = argv[i] + flag.size();
    for (const char* name : {"box", "dense"}) {
      std::ifstream file(dir + "/" + name + ".ans", std::ios::binary);
      if (!file) {
        std::fprintf(stderr, "charset_bench: no %s/%s.ans (bench/art_pages.py writes it)\n",
                     dir.c_str(), name);
        return 2;
      }
      std::ostringstream bytes;
      bytes << file.rdbuf();
      pages.push_back(bytes.str());
      benchmark::RegisterBenchmark((std::string("BM_Page/") + name).c_str(), PageFromFile,
                                   pages.back())
          ->Arg(0)
          ->Arg(1);
    }
    std::copy(argv + i + 1, argv + argc, argv + i);
    --argc;
    break;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
