// What each platform gives OpenLocalTerminal (host.h), which is written once
// (local_terminal.cpp): the signal handlers first, and the word "none", a
// display that shows nothing beside the platform's keyboard without a terminal.
#pragma once

#include <memory>
#include <string>

#include "platform/host.h"

namespace mivo {

// The sysop's keyboard with no terminal: no key ever comes, but Ctrl-Break
// and the end requests still count.
std::unique_ptr<Keyboard> MakeHeadlessKeyboard(ProgramEnd& end);

// The terminal option names, any word but "none"; as OpenLocalTerminal
// (error never null).
LocalTerminal OpenTerminalDevice(const std::string& option, ProgramEnd& end, std::string* error);

}  // namespace mivo
