// The steady clock: sleeps to an absolute deadline, so signals that interrupt
// the sleep neither shorten nor stretch it.
#include <poll.h>
#include <time.h>

#include <cerrno>

#include "console/wait.h"
#include "platform/posix/clock.h"
#include "platform/posix/signals.h"

namespace mivo {
namespace {

timespec DeadlineAfter(std::uint32_t ms) {
  timespec deadline{};
  clock_gettime(CLOCK_MONOTONIC, &deadline);
  deadline.tv_sec += static_cast<time_t>(ms / 1000);
  deadline.tv_nsec += static_cast<long>(ms % 1000) * 1000000L;
  if (deadline.tv_nsec >= 1000000000L) {
    deadline.tv_sec += 1;
    deadline.tv_nsec -= 1000000000L;
  }
  return deadline;
}

// What is left until the deadline; false once it has passed.
bool TimeLeft(const timespec& deadline, timespec& left) {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  left.tv_sec = deadline.tv_sec - now.tv_sec;
  left.tv_nsec = deadline.tv_nsec - now.tv_nsec;
  if (left.tv_nsec < 0) {
    left.tv_sec -= 1;
    left.tv_nsec += 1000000000L;
  }
  return left.tv_sec > 0 || (left.tv_sec == 0 && left.tv_nsec > 0);
}

class SteadyClock : public Clock {
 public:
  explicit SteadyClock(ProgramEnd& end) : end_(end) {}

  void SleepMsWatching(std::uint32_t ms, int handle,
                       const std::function<void()>& on_hang_up) override {
    if (ms == 0) return;
    const timespec deadline = DeadlineAfter(ms);
    // Only a hang-up counts (keys that arrive wait for the door's next read);
    // the self-pipe lets SIGTERM and SIGHUP end the pause too.
    pollfd fds[2] = {{handle, POLLRDHUP, 0}, {SignalWakeHandle(), POLLIN, 0}};
    const nfds_t count = fds[1].fd >= 0 ? 2 : 1;
    timespec left{};
    while (TimeLeft(deadline, left)) {
      const int n = ::ppoll(fds, count, &left, nullptr);
      if (n < 0) {
        if (errno != EINTR) break;
        CheckEndRequest(end_);
        continue;
      }
      if (n == 0) return;
      if (count == 2 && fds[1].revents) {
        // A Ctrl-Break stays counted for the keyboard; only end signals act here.
        DrainSignalWake();
        CheckEndRequest(end_);
      }
      if (fds[0].revents & (POLLHUP | POLLERR | POLLRDHUP | POLLNVAL)) {
        on_hang_up();
        break;  // not a hang-up after all: sleep out the rest without the handle
      }
    }
    Sleep(deadline);
  }

  void SleepMs(std::uint32_t ms) override {
    if (ms == 0) return;
    Sleep(DeadlineAfter(ms));
  }

  std::uint64_t NowMs() override {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::uint64_t>(now.tv_sec) * 1000 +
           static_cast<std::uint64_t>(now.tv_nsec / 1000000);
  }

  int WaitForInputMs(std::initializer_list<int> handles, std::uint32_t timeout_ms) override {
    const std::uint32_t limit = 0x7FFFFFFF;
    return WaitForInput(handles, static_cast<int>(timeout_ms < limit ? timeout_ms : limit));
  }

 private:
  void Sleep(const timespec& deadline) {
    int rc;
    while ((rc = clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr)) != 0) {
      if (rc != EINTR) return;
      CheckEndRequest(end_);
    }
  }

  ProgramEnd& end_;
};

}  // namespace

std::unique_ptr<Clock> MakeSteadyClock(ProgramEnd& end) {
  return std::make_unique<SteadyClock>(end);
}

}  // namespace mivo
