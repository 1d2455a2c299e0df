// Waiting for input with WaitForMultipleObjects: the given handles (the
// console's input, a link's event) plus the control handler's wake event.
#include <vector>

#include "console/wait.h"
#include "platform/win32/win32.h"

namespace mivo {

int WaitForInput(std::initializer_list<int> handles, int timeout_ms) {
  if (EndRequested()) return -1;
  std::vector<HANDLE> objects;
  std::vector<int> positions;
  int position = 0;
  for (int h : handles) {
    if (h >= 0) {
      objects.push_back(IntToHandle(h));
      positions.push_back(position);
    }
    ++position;
  }
  const HANDLE wake = ControlWakeEvent();
  objects.push_back(wake);
  const DWORD r = WaitForMultipleObjects(static_cast<DWORD>(objects.size()), objects.data(), FALSE,
                                         timeout_ms < 0 ? INFINITE : static_cast<DWORD>(timeout_ms));
  if (r >= WAIT_OBJECT_0 && r < WAIT_OBJECT_0 + objects.size() - 1)
    return positions[r - WAIT_OBJECT_0];
  // The wake event (Ctrl-Break, the console's close: the keyboard and the
  // link act on them when next asked), the time, or a handle gone bad.
  return -1;
}

}  // namespace mivo
