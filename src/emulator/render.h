// A page file through the emulator, dumped as text, a picture or a web page:
// the sysop's preview and a precise screen dump for tests and tools
// (mivonews --render).
#pragma once

#include <string>

#include "console/console.h"
#include "console/services.h"
#include "emulator/emulator.h"
#include "emulator/screen_access.h"

namespace mivo {

enum class RenderFormat { kCells, kText, kAnsi, kPng, kHtml };

// An 80 x 25 emulator on a silent console, started as the door starts a page
// (window rows 1 to 24 cleared in attribute 3); music is parsed, never
// played. What --render and the web edition draw with.
class PageEmulator {
 public:
  PageEmulator();
  PageEmulator(const PageEmulator&) = delete;
  PageEmulator& operator=(const PageEmulator&) = delete;
  void Put(const std::uint8_t* bytes, std::size_t n) { emulator_.PutBytes(bytes, n); }
  const Console& GetConsole() const { return console_; }

 private:
  SilentPlatform silent_;
  Console console_;
  ScreenAccess screen_;
  Emulator emulator_;
};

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
