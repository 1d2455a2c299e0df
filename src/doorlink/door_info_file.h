// Reading a drop file: its bytes, as far as the layout reads, go to the
// parser; and finding the drop file that --dropfile names.
#pragma once

#include <optional>
#include <string>

#include "base/counted_string.h"
#include "doorlink/door_info.h"

namespace mivo {

// nullopt when the file cannot be opened; a read error is a run-time error.
std::optional<DoorInfo> ReadDropFile(const CountedString& path, DropLayout layout);
// The DORINFO1.DEF layout whatever the name: the file the configuration names.
std::optional<DoorInfo> ReadDoorInfoFile(const CountedString& path);

// --dropfile: PATH itself, or in a node directory the first of door32.sys,
// door.sys, dorinfoN.def (the lowest node) and chain.txt (any case); the
// layout follows the name, and a DORINFOn.DEF name gives the node. nullopt
// and *error (one line naming PATH) when nothing there can be read.
std::optional<DoorInfo> ReadNamedDropFile(const std::string& path, std::string* error);

}  // namespace mivo
