// DOS wildcards in a name, as directory search matches them.
#pragma once

#include <string_view>

namespace mivo {

// Case-insensitive: "*" any run of bytes, "?" any one byte; as DOS has it,
// "NAME.*" also finds "NAME", and "*.*" finds every name.
bool DosWildMatch(std::string_view pattern, std::string_view name);

}  // namespace mivo
