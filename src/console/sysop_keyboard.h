// The sysop's keyboard as both platforms keep it: keys queued as a program
// reads them (pc_keys.h), and Ctrl-Break, which reads as the key 3 and, while
// break checking is on, is also the pending break that ends the program at
// the next console operation. The keys, the interrupts (SIGINT; the
// console's control handler) and the end requests are the platform's, read
// by the one sysop keyboard (platform/local_terminal.cpp).
#pragma once

#include <cstdint>
#include <deque>

#include "console/pc_keys.h"
#include "console/services.h"

namespace mivo {

class QueuedKeyboard : public Keyboard {
 public:
  // Headless (no terminal): no key ever comes, but a break still counts.
  explicit QueuedKeyboard(bool has_terminal) : has_terminal_(has_terminal) {}

  bool KeyWaiting() override {
    CheckEnd();
    Collect();
    return !keys_.empty();
  }

  std::uint8_t GetKey() override {
    for (;;) {
      CheckEnd();
      Collect();
      if (!keys_.empty()) {
        const std::uint8_t key = keys_.front();
        keys_.pop_front();
        return key;
      }
      if (break_pending_ && break_check_) return 3;
      WaitForKeys();
    }
  }

  void FlushBuffer() override {
    Collect();
    keys_.clear();
  }

  bool BreakPending() override {
    TakeBreaks();
    return break_pending_;
  }

  // Breaks that came before the change count under the old setting.
  void SetBreakCheck(bool on) override {
    TakeBreaks();
    break_check_ = on;
  }

 protected:
  // Ends the program if it was asked to end (SIGTERM, SIGHUP, the console's close).
  virtual void CheckEnd() = 0;
  // How many interrupts came since the last call.
  virtual int TakeBreaksSeen() = 0;
  // Every key the terminal holds, each given to AddKey.
  virtual void ReadKeys() = 0;
  // Blocks until the terminal may have a key (or an interrupt came).
  virtual void WaitForKeys() = 0;

  void Collect() {
    TakeBreaks();
    ReadKeys();
  }

  // A PC key from the terminal's table; Ctrl-C is Ctrl-Break.
  void AddKey(int key) {
    if (key == 3) {
      BreakKey();
    } else {
      QueuePcKey(keys_, key);
    }
  }

  bool NoKeys() const { return keys_.empty(); }

 private:
  void TakeBreaks() {
    for (int n = TakeBreaksSeen(); n > 0; --n) BreakKey();
  }

  void BreakKey() {
    if (break_check_) break_pending_ = true;
    if (has_terminal_) keys_.push_back(3);
  }

  bool has_terminal_;
  std::deque<std::uint8_t> keys_;
  bool break_check_ = true;
  bool break_pending_ = false;
};

}  // namespace mivo
