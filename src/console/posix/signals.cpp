// The program's signal handlers. They are async-signal-safe: they bump
// lock-free counters and write a byte to the self-pipe; everything else
// happens when the program next looks (CheckEndSignals, the keyboard).
#include "console/posix/signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "console/dos.h"
#include "console/posix/terminal.h"
#include "console/wait.h"

namespace mivo {
namespace {

static_assert(std::atomic<int>::is_always_lock_free);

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

int TakeInterrupts() { return g_interrupts.exchange(0, std::memory_order_relaxed); }

void InstallSignalHandlers() {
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

void CheckEndSignals() {
  static bool ending = false;
  if (ending) return;
  const char* line = nullptr;
  if (g_hangup.load(std::memory_order_relaxed) != 0)
    line = "Caller hung up (SIGHUP)";
  else if (g_terminate.load(std::memory_order_relaxed) != 0)
    line = "Ended by SIGTERM";
  if (line == nullptr) return;
  ending = true;
  // The terminal is back in its normal mode before the line is written.
  RunProgramEndHooks();
  SysopLine(line);
  EndProgram(1);
}

}  // namespace mivo
