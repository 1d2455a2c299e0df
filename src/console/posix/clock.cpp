// The steady clock: sleeps to an absolute deadline, so signals that interrupt
// the sleep neither shorten nor stretch it.
#include <time.h>

#include <cerrno>

#include "console/posix/terminal.h"
#include "console/wait.h"

namespace mivo {
namespace {

class SteadyClock : public Clock {
 public:
  void SleepMs(std::uint32_t ms) override {
    if (ms == 0) return;
    timespec deadline{};
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    deadline.tv_sec += static_cast<time_t>(ms / 1000);
    deadline.tv_nsec += static_cast<long>(ms % 1000) * 1000000L;
    if (deadline.tv_nsec >= 1000000000L) {
      deadline.tv_sec += 1;
      deadline.tv_nsec -= 1000000000L;
    }
    int rc;
    while ((rc = clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr)) != 0) {
      if (rc != EINTR) return;
      CheckEndSignals();
    }
  }
};

}  // namespace

std::unique_ptr<Clock> MakeSteadyClock() { return std::make_unique<SteadyClock>(); }

}  // namespace mivo
