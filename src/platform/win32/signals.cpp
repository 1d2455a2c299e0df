// The console control handler: Ctrl-Break (and Ctrl-C while the console's
// processed input is on) counts as a Ctrl-Break; closing the console, logging
// off or shutting down asks the program to end. The handler runs on a thread
// of its own: it only counts and sets the wake event, and the program acts
// when it next looks (CheckEndRequest, the keyboard).
#include <atomic>

#include "base/program_end.h"
#include "platform/host.h"
#include "platform/win32/win32.h"

namespace mivo {
namespace {

std::atomic<int> g_interrupts{0};
std::atomic<int> g_end{0};
HANDLE g_wake = nullptr;
bool g_installed = false;

BOOL WINAPI OnControl(DWORD type) {
  switch (type) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      g_interrupts.fetch_add(1);
      SetEvent(g_wake);
      return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      g_end.store(1);
      SetEvent(g_wake);
      // Windows ends the process when this returns: the main thread's clean-up
      // gets the few seconds the system allows.
      Sleep(5000);
      return TRUE;
    default:
      return FALSE;
  }
}

}  // namespace

HANDLE ControlWakeEvent() {
  if (g_wake == nullptr) g_wake = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  return g_wake;
}

void InstallSignalHandlers() {
  if (g_installed) return;
  g_installed = true;
  ControlWakeEvent();
  SetConsoleCtrlHandler(OnControl, TRUE);
}

bool InterruptsPending() { return g_interrupts.load() != 0; }

int TakeInterrupts() {
  const int n = g_interrupts.exchange(0);
  if (g_end.load() == 0 && g_wake != nullptr) ResetEvent(g_wake);
  return n;
}

bool EndRequested() { return g_end.load() != 0; }

void CheckEndRequest(ProgramEnd& end) {
  if (end.Ending()) return;
  if (g_end.exchange(0) != 0) end.End(1, "Ended by the console's close");
}

// While a child program runs, Ctrl-C and Ctrl-Break belong to it.
struct SavedSignals::Impl {
  bool holding = false;
};

SavedSignals::SavedSignals() : impl_(std::make_unique<Impl>()) {}
SavedSignals::~SavedSignals() = default;

void SavedSignals::Swap() {
  impl_->holding = !impl_->holding;
  if (g_installed) SetConsoleCtrlHandler(OnControl, impl_->holding ? FALSE : TRUE);
}

}  // namespace mivo
