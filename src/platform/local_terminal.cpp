// The sysop's terminal as --local= names it, and the sysop's keyboard, on
// either platform.
#include "platform/local_terminal.h"

#include "console/sysop_keyboard.h"
#include "console/wait.h"
#include "platform/signals.h"

namespace mivo {
namespace {

class HeadlessDisplay : public Display {
 public:
  void Refresh(const Screen&) override {}
};

class SysopKeyboard : public QueuedKeyboard {
 public:
  SysopKeyboard(std::shared_ptr<TerminalKeys> terminal, ProgramEnd& end)
      : QueuedKeyboard(terminal != nullptr), t_(std::move(terminal)), end_(end) {}

  int WaitHandle() const override { return t_ != nullptr ? t_->WaitHandle() : -1; }

 private:
  void CheckEnd() override { CheckEndRequest(end_); }
  int TakeBreaksSeen() override { return TakeInterrupts(); }

  void ReadKeys() override {
    if (t_ != nullptr) t_->ReadKeys([this](int key) { AddKey(key); });
  }

  void WaitForKeys() override {
    if (WaitForInput({WaitHandle()}) == 0) {
      Collect();
      if (NoKeys() && t_ != nullptr) t_->WokeWithoutKey();
    }
  }

  std::shared_ptr<TerminalKeys> t_;
  ProgramEnd& end_;
};

}  // namespace

std::unique_ptr<Keyboard> MakeSysopKeyboard(std::shared_ptr<TerminalKeys> terminal,
                                            ProgramEnd& end) {
  return std::make_unique<SysopKeyboard>(std::move(terminal), end);
}

LocalTerminal OpenLocalTerminal(const std::string& option, ProgramEnd& end, std::string* error) {
  std::string ignored;
  if (error == nullptr) error = &ignored;
  // Our handlers must be in place before curses looks, or it installs its
  // own for SIGINT and SIGTERM.
  InstallSignalHandlers();
  if (option == "none") {
    LocalTerminal result;
    result.display = std::make_unique<HeadlessDisplay>();
    result.keyboard = MakeSysopKeyboard(nullptr, end);
    return result;
  }
  return OpenTerminalDevice(option, end, error);
}

}  // namespace mivo
