// The steady clock on Windows: pauses wait on the control handler's event, so
// the console's close ends them, and on the link's handle for a hang-up.
#include <chrono>

#include "console/wait.h"
#include "platform/host.h"
#include "platform/win32/win32.h"

namespace mivo {
namespace {

using Steady = std::chrono::steady_clock;

class SteadyClock : public Clock {
 public:
  explicit SteadyClock(ProgramEnd& end) : end_(end) {}

  void SleepMsWatching(std::uint32_t ms, int handle,
                       const std::function<void()>& on_hang_up) override {
    const Steady::time_point deadline = Steady::now() + std::chrono::milliseconds(ms);
    // The link's handle is signalled by data as well as by a hang-up:
    // on_hang_up tells which. Once it returns, the rest is slept without it.
    while (handle >= 0) {
      const DWORD left = Left(deadline);
      if (left == 0) return;
      const HANDLE objects[2] = {IntToHandle(handle), ControlWakeEvent()};
      const DWORD r = WaitForMultipleObjects(2, objects, FALSE, left);
      if (r == WAIT_OBJECT_0 + 1) {
        CheckEndRequest(end_);
        if (!InterruptsPending()) ResetEvent(objects[1]);
        if (InterruptsPending()) break;  // a Ctrl-Break stays for the keyboard
        continue;
      }
      if (r == WAIT_OBJECT_0) on_hang_up();
      break;
    }
    Sleep(deadline);
  }

  void SleepMs(std::uint32_t ms) override { Sleep(Steady::now() + std::chrono::milliseconds(ms)); }

  std::uint64_t NowMs() override {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Steady::now().time_since_epoch())
            .count());
  }

  int WaitForInputMs(std::initializer_list<int> handles, std::uint32_t timeout_ms) override {
    const std::uint32_t limit = 0x7FFFFFFF;
    return WaitForInput(handles, static_cast<int>(timeout_ms < limit ? timeout_ms : limit));
  }

 private:
  static DWORD Left(Steady::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Steady::now()).count();
    if (left <= 0) return 0;
    return left > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<DWORD>(left);
  }

  // Only the console's close ends a pause; a Ctrl-Break waits for the keyboard.
  void Sleep(Steady::time_point deadline) {
    for (DWORD left; (left = Left(deadline)) > 0;) {
      if (EndRequested()) CheckEndRequest(end_);
      if (InterruptsPending()) {
        ::Sleep(left);
        continue;
      }
      if (WaitForSingleObject(ControlWakeEvent(), left) == WAIT_OBJECT_0) {
        CheckEndRequest(end_);
        if (!InterruptsPending()) ResetEvent(ControlWakeEvent());
      }
    }
  }

  ProgramEnd& end_;
};

}  // namespace

std::unique_ptr<Clock> MakeSteadyClock(ProgramEnd& end) {
  return std::make_unique<SteadyClock>(end);
}

}  // namespace mivo
