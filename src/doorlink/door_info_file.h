// Reading the door information file named in the configuration: its bytes,
// as far as the layout reads, go to the parser.
#pragma once

#include <optional>

#include "console/counted_string.h"
#include "doorlink/door_info.h"

namespace mivo {

// nullopt when the file cannot be opened; a read error is a run-time error.
std::optional<DoorInfo> ReadDoorInfoFile(const CountedString& path);

}  // namespace mivo
