// A page sent byte by byte through the buffered link to a socketpair that a
// second thread drains, as ShowPageFile does: throughput and write calls.
#include <sys/socket.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <atomic>
#include <string>
#include <thread>

#include "platform/posix/link_channels.h"
#include "platform/posix/program_end.h"

namespace {

void BM_PageThroughSocketLink(benchmark::State& state) {
  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) {
    state.SkipWithError("socketpair");
    return;
  }
  std::atomic<bool> done{false};
  // Reads the other end while pages are written, since a socketpair holds only a limited amount
  // unread. The loop ends when read gives 0 at the end of the stream, or an error.
  std::thread drain([&] {
    char buf[65536];
    while (::read(fds[1], buf, sizeof buf) > 0) {
    }
    done = true;
  });
  std::string error;
  mivo::PosixProgramEnd end;
  auto link = mivo::OpenDescriptorLink(fds[0], fds[0], "bench", end, &error);
  const std::size_t page_size = static_cast<std::size_t>(state.range(0));
  std::string page(page_size, 'x');
  // Cycles through 90 printable characters, 20h to 79h, so the page holds no control bytes.
  for (std::size_t i = 0; i < page_size; ++i) page[i] = static_cast<char>(' ' + i % 90);
  const std::size_t calls_before = link->WriteCalls();
  for (auto _ : state) {
    for (char c : page) link->Send(static_cast<std::uint8_t>(c));
    // Flushed inside the timed loop, so that each page pays for its own last bytes.
    link->Flush();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * page_size));
  state.counters["writes_per_page"] =
      static_cast<double>(link->WriteCalls() - calls_before) / static_cast<double>(state.iterations());
  link.reset();
  ::shutdown(fds[0], SHUT_WR);
  // Returns only because the shutdown above gives the reader its end of stream; both descriptors
  // stay open until the thread is done with them.
  drain.join();
  ::close(fds[0]);
  ::close(fds[1]);
}
BENCHMARK(BM_PageThroughSocketLink)->Arg(4 << 10)->Arg(64 << 10)->Arg(1 << 20);

}  // namespace

BENCHMARK_MAIN();
