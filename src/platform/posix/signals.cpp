// The program's signal handlers. They are async-signal-safe: they bump
// lock-free counters and write a byte to the self-pipe; everything else
// happens when the program next looks (CheckEndRequest, the keyboard).
#include "platform/posix/signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "base/program_end.h"

namespace mivo {
namespace {

static_assert(std::atomic<int>::is_always_lock_free);

// Global because a signal handler can reach nothing else.
std::atomic<int> g_interrupts{0};
std::atomic<int> g_terminate{0};
std::atomic<int> g_hangup{0};
int g_wake_read = -1;
int g_wake_write = -1;

void Wake() {
  if (g_wake_write < 0) return;
  const int saved = errno;
  const char byte = 1;
  // A full pipe already wakes the reader; nothing is lost.
  [[maybe_unused]] ssize_t n = ::write(g_wake_write, &byte, 1);
  errno = saved;
}

void OnSignal(int sig) {
  switch (sig) {
    case SIGINT: g_interrupts.fetch_add(1, std::memory_order_relaxed); break;
    case SIGTERM: g_terminate.store(1, std::memory_order_relaxed); break;
    case SIGHUP: g_hangup.store(1, std::memory_order_relaxed); break;
    default: break;
  }
  Wake();
}

void Handle(int sig, bool restart) {
  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  sigemptyset(&sa.sa_mask);
  sigaddset(&sa.sa_mask, SIGINT);
  sigaddset(&sa.sa_mask, SIGTERM);
  sigaddset(&sa.sa_mask, SIGHUP);
  // Ctrl-Break is acted on at the next console operation, so calls may go
  // on; termination and hang-up interrupt blocking calls so they are seen.
  sa.sa_flags = restart ? SA_RESTART : 0;
  ::sigaction(sig, &sa, nullptr);
}

}  // namespace

int SignalWakeHandle() { return g_wake_read; }

void DrainSignalWake() {
  if (g_wake_read < 0) return;
  char buf[64];
  while (::read(g_wake_read, buf, sizeof buf) > 0) {
  }
}

bool InterruptsPending() { return g_interrupts.load(std::memory_order_relaxed) != 0; }

int TakeInterrupts() {
  // Asked before every run of text: a plain load while there is nothing, the
  // locked exchange only when a SIGINT has come.
  if (g_interrupts.load(std::memory_order_relaxed) == 0) return 0;
  return g_interrupts.exchange(0, std::memory_order_relaxed);
}

void InstallSignalHandlers() {
  // Once is enough: every later change of these dispositions is put back.
  static bool installed = false;
  if (installed) return;
  installed = true;
  if (g_wake_read < 0) {
    int fds[2];
    if (::pipe2(fds, O_NONBLOCK | O_CLOEXEC) == 0) {
      g_wake_read = fds[0];
      g_wake_write = fds[1];
    }
  }
  Handle(SIGINT, true);
  Handle(SIGTERM, false);
  Handle(SIGHUP, false);
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGPIPE, &ignore, nullptr);
}

bool EndSignalsPending() {
  return g_hangup.load(std::memory_order_relaxed) != 0 ||
         g_terminate.load(std::memory_order_relaxed) != 0;
}

void CheckEndRequest(ProgramEnd& end) {
  if (end.Ending()) return;
  // Taken, not only read: once acted on, a signal is not acted on again.
  const bool hangup = g_hangup.exchange(0, std::memory_order_relaxed) != 0;
  const bool terminate = g_terminate.exchange(0, std::memory_order_relaxed) != 0;
  if (hangup) end.End(1, "Caller hung up (SIGHUP)", "hang-up");
  // A BBS ends a door with SIGTERM when its caller has gone: a hang-up.
  if (terminate) end.End(1, "Ended by SIGTERM", "hang-up");
}

}  // namespace mivo
