// A page file through the emulator, dumped as text: the sysop's preview and a
// precise screen dump for tests and tools (mivonews --render).
#pragma once

#include <string>

namespace mivo {

enum class RenderFormat { kCells, kText, kAnsi };

// Reads the file at host_path up to its first 1Ah, runs it through an 80 x 25
// emulator started as the door starts a page, and writes the dump to out.
// false and *error set when the file cannot be read.
bool RenderPage(const std::string& host_path, RenderFormat format, std::string& out,
                std::string* error);

}  // namespace mivo
