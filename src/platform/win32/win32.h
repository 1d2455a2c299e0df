// Between the parts of the Windows platform: text conversions, error codes,
// the wake-up event of the control handler.
#pragma once

// winsock2.h before windows.h, which would bring in the old winsock.h.
#include <winsock2.h>

#include <windows.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/signals.h"

namespace mivo {

// The programs hold host names and messages as UTF-8.
std::wstring Wide(std::string_view utf8);
std::string Utf8(std::wstring_view wide);

// One line on standard error, LF-ended as on every platform.
void WriteStandardErrorLine(const std::string& line);

// The system's text for a Windows error code, in one line.
std::string WindowsReason(DWORD code);

// Windows error codes are DOS's where the two share one (2, 3, 4, 5, 6, 8);
// the rest as errno maps them: full disk 101, otherwise 29 on write, 30 on read.
int DosErrorFromWindows(DWORD code, bool writing);

// A handle as the int the platform interfaces carry, and back: kernel
// handles fit in 32 bits (they are shared with 32-bit processes).
inline int HandleToInt(HANDLE h) {
  return h == nullptr || h == INVALID_HANDLE_VALUE
             ? -1
             : static_cast<int>(reinterpret_cast<std::intptr_t>(h));
}
inline HANDLE IntToHandle(int h) { return reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(h)); }

// The control handler's state (signals.cpp): a manual-reset event set when
// Ctrl-Break, Ctrl-C (while processed input is on) or a close/shutdown comes,
// so every wait wakes; the close asked for and not yet acted on. The counts
// and CheckEndRequest (exit code 1) are platform/signals.h's.
HANDLE ControlWakeEvent();
bool EndRequested();

}  // namespace mivo
