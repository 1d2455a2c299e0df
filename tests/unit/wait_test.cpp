// Waiting for input on POSIX: a wait with nothing to watch ends when its time
// is up (a signal ending a wait is in signals_test).
#include "console/wait.h"

#include <gtest/gtest.h>

namespace mivo {
namespace {

TEST(WaitForInputTest, WaitWithoutHandlesTimesOut) {
  EXPECT_EQ(WaitForInput({-1, -1}, 0), -1);
  EXPECT_EQ(WaitForInput({}, 1), -1);
}

}  // namespace
}  // namespace mivo
