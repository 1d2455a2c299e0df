// The console's services as interfaces: the sysop's screen, keyboard,
// speaker and clock, and the program's end, gathered in Services. The
// platforms (posix/, win32/) implement them and host.h makes them; unit tests
// use fakes.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <string>

#include "base/program_end.h"

namespace mivo {

class Screen;

// Where the in-memory screen is mirrored for the sysop (or nowhere when headless).
class Display {
 public:
  virtual ~Display() = default;
  // Brings the mirror up to date with the grid and the visible cursor.
  virtual void Refresh(const Screen& screen) = 0;
  virtual void Bell() {}
  // Hand the terminal to a child program in its normal mode, and take it back.
  virtual void Suspend() {}
  virtual void Resume() {}
};

// The sysop's keyboard with PC key codes (extended keys: 0, then the scan code).
class Keyboard {
 public:
  virtual ~Keyboard() = default;
  virtual bool KeyWaiting() = 0;
  // Blocks until a key arrives.
  virtual std::uint8_t GetKey() = 0;
  // Throws away every key typed but not yet read.
  virtual void FlushBuffer() {}
  // True once Ctrl-Break (SIGINT) has been seen while break checking is on.
  virtual bool BreakPending() { return false; }
  // With break checking off, Ctrl-C is the plain key 3.
  virtual void SetBreakCheck(bool /*on*/) {}
  // A handle that WaitForInput can watch; -1 when keys never arrive.
  virtual int WaitHandle() const { return -1; }
};

class Speaker {
 public:
  virtual ~Speaker() = default;
  // A sounding tone only changes pitch. Frequencies of 18 Hz and below do nothing.
  virtual void ToneOn(unsigned hz) = 0;
  virtual void ToneOff() = 0;
  // Told how long the current state (tone or silence) lasts; recorders use it.
  virtual void Elapse(std::uint32_t /*ms*/) {}
};

class Clock {
 public:
  virtual ~Clock() = default;
  // Sleeps on the steady clock; any length, no 16-bit limit.
  virtual void SleepMs(std::uint32_t ms) = 0;
  // The same, but if the handle hangs up meanwhile on_hang_up is called at
  // once (it normally ends the program); if it returns, the sleep goes on.
  virtual void SleepMsWatching(std::uint32_t ms, int /*handle*/,
                               const std::function<void()>& /*on_hang_up*/) {
    SleepMs(ms);
  }
  // Milliseconds on the steady clock, from any origin.
  virtual std::uint64_t NowMs() { return 0; }
  // Waits until one of the handles can be read (its position), at most
  // timeout_ms (then -1). This default has no handles to watch: it sleeps.
  virtual int WaitForInputMs(std::initializer_list<int> /*handles*/, std::uint32_t timeout_ms) {
    SleepMs(timeout_ms);
    return -1;
  }
};

// The services one program runs on. Non-owning; all pointers must be set.
struct Services {
  Display* display = nullptr;
  Keyboard* keyboard = nullptr;
  Speaker* speaker = nullptr;
  Clock* clock = nullptr;
  ProgramEnd* end = nullptr;
};

}  // namespace mivo

namespace mivo {

// No terminal, no keys, no sound, no time: for drawing only (page previews,
// benchmarks, fuzzing).
class SilentPlatform : public Display, public Keyboard, public Speaker, public Clock {
 public:
  void Refresh(const Screen&) override {}
  bool KeyWaiting() override { return false; }
  std::uint8_t GetKey() override { return 0; }
  void ToneOn(unsigned) override {}
  void ToneOff() override {}
  void SleepMs(std::uint32_t) override {}
  Services AsServices() { return Services{this, this, this, this, &end_}; }

 private:
  // With no keys and no link nothing asks a drawing to end the program.
  class NoEnd : public ProgramEnd {
    void WriteStandardError(const std::string&) override {}
    [[noreturn]] void Exit(int) override { std::abort(); }
  };
  NoEnd end_;
};

}  // namespace mivo
