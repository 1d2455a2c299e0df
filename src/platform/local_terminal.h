// What each platform gives OpenLocalTerminal (host.h), which is written once
// (local_terminal.cpp) with the sysop's keyboard: the signal handlers first,
// and the word "none", a display that shows nothing beside a keyboard without
// a terminal.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/host.h"

namespace mivo {

// A platform's terminal as the sysop's keyboard reads it.
class TerminalKeys {
 public:
  virtual ~TerminalKeys() = default;
  // A handle for WaitForInput that shows a key; -1 while there is none.
  virtual int WaitHandle() const = 0;
  // Every key the terminal holds, each as a PC key code (pc_keys.h) to key.
  virtual void ReadKeys(const std::function<void(int pc_key)>& key) = 0;
  // The handle woke a wait and no key came: a terminal that has gone away
  // may be let go.
  virtual void WokeWithoutKey() {}
};

// The sysop's keyboard on either platform: the keys of terminal, or with none
// (headless) no key ever comes; Ctrl-Break (platform/signals.h) is the key 3
// and the pending break, and an end request ends the program through end at
// the keyboard's next look.
std::unique_ptr<Keyboard> MakeSysopKeyboard(std::shared_ptr<TerminalKeys> terminal,
                                            ProgramEnd& end);

// The terminal option names, any word but "none"; as OpenLocalTerminal
// (error never null).
LocalTerminal OpenTerminalDevice(const std::string& option, ProgramEnd& end, std::string* error);

}  // namespace mivo
