// What the sysop sees of the door information, on the local console only
// (never sent, never through the emulator): the status line on screen row 25,
// and the notice when the file is missing.
#pragma once

#include "base/counted_string.h"
#include "console/console.h"
#include "doorlink/door_info.h"

namespace mivo {

// The empty status line: a cyan row with its separators and "Mivo  1.0".
void DrawStatusFrame(Console& console);
// The caller's name, the port and the speed ("Local" for COM0, blank for 0),
// written over what the row holds.
void DrawStatusInfo(Console& console, const DoorInfo& info);
// The port field from column 43: "Com Port n", or "Node n" ("Node -"
// without a node) or "Telnet" padded or cut to ten columns.
CountedString PortFieldText(const DoorInfo& info);
// A 1000 Hz tone and a light-red line at the cursor, for one second.
void ShowDoorInfoMissing(Console& console, const CountedString& path);

}  // namespace mivo
