// A page file through the emulator, dumped as text, a picture or a web page:
// the sysop's preview and a precise screen dump for tests and tools
// (mivonews --render).
#pragma once

#include <string>

#include "console/console.h"

namespace mivo {

enum class RenderFormat { kCells, kText, kAnsi, kPng, kHtml };

// Reads the file at host_path up to its first 1Ah, runs it through an 80 x 25
// emulator started as the door starts a page, and writes the dump to out.
// false and *error set when the file cannot be read.
bool RenderPage(const std::string& host_path, RenderFormat format, std::string& out,
                std::string* error);

// The text window (rows 1 to 24) of an 80 x 25 console in format; title
// names an HTML page.
void RenderWindow(const Console& console, RenderFormat format, std::string& out,
                  const std::string& title = "");

}  // namespace mivo
