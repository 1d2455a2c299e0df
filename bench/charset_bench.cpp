// The caller's copy: the door's whole page path for colour art (the output
// channel: the emulator's pass, the caller's copy, telnet, a link that only
// counts), plain and in UTF-8 (its AVATAR commands as ANSI, the default, and
// passed on as they are).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <string>

#include "console/console.h"
#include "doorlink/caller_link.h"
#include "doorlink/charset.h"
#include "doorlink/output_channel.h"
#include "doorlink/telnet.h"
#include "emulator/emulator.h"
#include "emulator/screen_access.h"

namespace {

// Runs of one to six block and line glyphs, each in its own colours.
std::string ColourArt(std::size_t size) {
  std::mt19937 random(1);
  std::string page;
  while (page.size() < size) {
    for (int cells = 0; cells < 80;) {
      page += "\x1b[" + std::to_string(30 + random() % 8) + ";" + std::to_string(40 + random() % 8) + "m";
      const int run = 1 + static_cast<int>(random() % 6);
      for (int k = 0; k < run && cells < 80; ++k, ++cells)
        page += static_cast<char>(0xB0 + random() % 0x30);
    }
    page += "\r\n";
  }
  page.resize(size);
  return page;
}

// A caller's link that only counts what it is sent.
class CountingLink : public mivo::Link {
 public:
  void Send(const std::uint8_t*, std::size_t n) override { sent += n; }
  void Flush() override {}
  bool CharReady() override { return false; }
  std::uint8_t ReadChar() override { return 0; }
  std::size_t sent = 0;
};

void BM_PagePath(benchmark::State& state) {
  const bool utf8 = state.range(0) != 0;
  const std::string page = ColourArt(1 << 20);
  mivo::SilentPlatform silent;
  mivo::Console console{silent.AsServices()};
  mivo::ScreenAccess screen{console};
  mivo::Emulator emulator{console, screen, nullptr};
  CountingLink* counting = nullptr;
  mivo::LinkOpener opener = [&](int, std::string*) -> std::unique_ptr<mivo::Link> {
    auto link = std::make_unique<CountingLink>();
    counting = link.get();
    return link;
  };
  if (utf8) opener = mivo::WithCharset(mivo::WithTelnet(std::move(opener), mivo::TelnetMode::kOffer), mivo::Charset::kUtf8);
  mivo::CallerLink link{console, opener};
  link.SetPort(1);
  mivo::OutputChannel output{link, emulator};
  if (state.range(0) == 2) output.SetAvatarMode(mivo::AvatarMode::kPass);
  console.SetWindow(1, 1, 80, 24);
  emulator.EmulatorReset();
  constexpr std::size_t kBlock = 64 * 1024;  // as the page is read
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(page.data());
  std::size_t before = 0;
  for (auto _ : state) {
    for (std::size_t at = 0; at < page.size(); at += kBlock)
      output.SendBoth(bytes + at, std::min(kBlock, page.size() - at));
  }
  before = counting != nullptr ? counting->sent : 0;
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * page.size()));
  state.counters["wire_per_byte"] =
      static_cast<double>(before) / static_cast<double>(state.iterations() * page.size());
  state.SetLabel(!utf8 ? "plain" : state.range(0) == 2 ? "utf8_telnet_avatar_pass" : "utf8_telnet");
}
BENCHMARK(BM_PagePath)->Arg(0)->Arg(1)->Arg(2);

}  // namespace

BENCHMARK_MAIN();
