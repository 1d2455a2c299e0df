// The sysop's terminal as --local= names it, on either platform.
#include "platform/local_terminal.h"

namespace mivo {
namespace {

class HeadlessDisplay : public Display {
 public:
  void Refresh(const Screen&) override {}
};

}  // namespace

LocalTerminal OpenLocalTerminal(const std::string& option, ProgramEnd& end, std::string* error) {
  std::string ignored;
  if (error == nullptr) error = &ignored;
  // Our handlers must be in place before curses looks, or it installs its
  // own for SIGINT and SIGTERM.
  InstallSignalHandlers();
  if (option == "none") {
    LocalTerminal result;
    result.display = std::make_unique<HeadlessDisplay>();
    result.keyboard = MakeHeadlessKeyboard(end);
    return result;
  }
  return OpenTerminalDevice(option, end, error);
}

}  // namespace mivo
