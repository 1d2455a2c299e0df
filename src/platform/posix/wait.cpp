// Waiting for input with poll(): the given handles plus the signal self-pipe,
// so a signal ends the wait instead of being noticed only at the next key.
#include <poll.h>
#include <time.h>

#include <cerrno>
#include <vector>

#include "console/wait.h"
#include "platform/posix/signals.h"

namespace mivo {
namespace {

long long NowMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

}  // namespace

int WaitForInput(std::initializer_list<int> handles, int timeout_ms) {
  if (EndSignalsPending()) return -1;
  std::vector<pollfd> fds;
  std::vector<int> positions;
  fds.reserve(handles.size() + 1);
  int position = 0;
  for (int h : handles) {
    if (h >= 0) {
      fds.push_back(pollfd{h, POLLIN, 0});
      positions.push_back(position);
    }
    ++position;
  }
  const int wake = SignalWakeHandle();
  if (wake >= 0) fds.push_back(pollfd{wake, POLLIN, 0});
  const long long deadline = timeout_ms >= 0 ? NowMs() + timeout_ms : -1;

  for (;;) {
    int wait_ms = -1;
    if (deadline >= 0) {
      const long long left = deadline - NowMs();
      wait_ms = left > 0 ? static_cast<int>(left) : 0;
    }
    const int n = ::poll(fds.data(), fds.size(), wait_ms);
    if (n < 0) {
      if (errno != EINTR || EndSignalsPending()) return -1;
      // Another handler's signal (a window size change): an endless wait
      // ends too, so the caller can look at the keyboard; a timed one goes on.
      if (timeout_ms < 0) return -1;
      continue;
    }
    if (n == 0) return -1;
    bool signalled = false;
    for (std::size_t i = 0; i < fds.size(); ++i) {
      if (fds[i].revents == 0) continue;
      if (wake >= 0 && i == fds.size() - 1) {
        signalled = true;
        continue;
      }
      if (fds[i].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) return positions[i];
    }
    if (signalled) {
      DrainSignalWake();
      // Ctrl-Break and the end signals end the wait, so the caller looks at
      // the keyboard and the link again, which act on them.
      if (InterruptsPending() || EndSignalsPending()) return -1;
    }
  }
}

}  // namespace mivo
