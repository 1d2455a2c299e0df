// The steady clock.
#include "platform/posix/clock.h"

#include <gtest/gtest.h>

#include <chrono>

#include "support/fakes.h"

namespace mivo {
namespace {

TEST(SteadyClockTest, SleepsAtLeastTheTime) {
  testing::ThrowingProgramEnd end;
  std::unique_ptr<Clock> clock = MakeSteadyClock(end);
  // The start time is read before the call, so the span covers the whole sleep; only a lower bound
  // holds, since a thread may wake late.
  const auto start = std::chrono::steady_clock::now();
  clock->SleepMs(30);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(30));
}

}  // namespace
}  // namespace mivo
