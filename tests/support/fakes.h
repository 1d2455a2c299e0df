// In-memory stand-ins for the platform: no terminal, no sleeping, no devices.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "base/program_end.h"
#include "console/console.h"
#include "console/services.h"

namespace mivo::testing {

// How a ThrowingProgramEnd ended the program: the exit code, and every sysop
// line that reached standard error, in order.
struct ProgramEnded {
  int code;
  std::vector<std::string> lines;
  bool operator==(const ProgramEnded&) const = default;
};
inline void PrintTo(const ProgramEnded& e, std::ostream* os) {
  *os << "exit " << e.code;
  for (const std::string& line : e.lines) *os << " [" << line << "]";
}

// The program's end with its clean-up and sysop lines as the real one has
// them, and a throw instead of the exit.
class ThrowingProgramEnd : public ProgramEnd {
 public:
  std::vector<std::string> lines;

 protected:
  void WriteStandardError(const std::string& line) override { lines.push_back(line); }
  [[noreturn]] void Exit(int exit_code) override { throw ProgramEnded{exit_code, lines}; }
};

// Runs body as a program's main body does (a run-time error ends through
// end); how it ended, or nothing when it returned.
template <typename Body>
std::optional<ProgramEnded> EndOf(ProgramEnd& end, Body&& body) {
  try {
    EndOnRunTimeError(end, body);
  } catch (const ProgramEnded& ended) {
    return ended;
  }
  return std::nullopt;
}

class NullDisplay : public Display {
 public:
  void Refresh(const Screen&) override { ++refreshes; }
  void Bell() override { ++bells; }
  int refreshes = 0;
  int bells = 0;
};

// Keys queued by the test; GetKey on an empty queue is a test error (gives 0).
// waiting_for_key notes whether the last thing asked was an empty
// KeyWaiting, which is how a wait for a key begins.
class FakeKeyboard : public Keyboard {
 public:
  bool KeyWaiting() override {
    waiting_for_key = keys.empty();
    return !keys.empty();
  }
  std::uint8_t GetKey() override {
    if (keys.empty()) return 0;
    const std::uint8_t k = keys.front();
    keys.pop_front();
    return k;
  }
  void FlushBuffer() override { keys.clear(); }
  bool BreakPending() override {
    waiting_for_key = false;
    return break_pending;
  }
  void SetBreakCheck(bool on) override { break_check = on; }
  void Type(const std::string& s) {
    for (char c : s) keys.push_back(static_cast<std::uint8_t>(c));
  }
  void TypeExtended(std::uint8_t scan) {
    keys.push_back(0);
    keys.push_back(scan);
  }
  std::deque<std::uint8_t> keys;
  bool break_pending = false;
  bool break_check = true;
  bool waiting_for_key = false;
};

// A timeline of what the speaker did: (frequency or 0 for silence, ms).
class RecordingSpeaker : public Speaker {
 public:
  struct Event {
    unsigned hz;  // 0 = silent
    std::uint32_t ms;
    bool operator==(const Event&) const = default;
  };
  void ToneOn(unsigned hz) override {
    hz_ = hz;
    calls.push_back("on " + std::to_string(hz));
  }
  void ToneOff() override {
    hz_ = 0;
    calls.push_back("off");
  }
  void Elapse(std::uint32_t ms) override {
    if (!timeline.empty() && timeline.back().hz == hz_)
      timeline.back().ms += ms;
    else
      timeline.push_back({hz_, ms});
  }
  bool sounding() const { return hz_ != 0; }
  std::vector<Event> timeline;
  std::vector<std::string> calls;

 private:
  unsigned hz_ = 0;
};

class FakeClock : public Clock {
 public:
  void SleepMs(std::uint32_t ms) override {
    now_ms += ms;
    sleeps.push_back(ms);
  }
  std::uint64_t NowMs() override { return now_ms; }
  std::uint64_t now_ms = 0;
  std::vector<std::uint32_t> sleeps;
};

// Also records the handle each watching pause watched, and lets the watch
// look once during the pause.
class WatchingClock : public FakeClock {
 public:
  void SleepMsWatching(std::uint32_t ms, int handle,
                       const std::function<void()>& on_hang_up) override {
    watched.push_back(handle);
    on_hang_up();
    SleepMs(ms);
  }
  std::vector<int> watched;
};

// A console on fakes, 80 x 25, whole screen as window, attribute 7; its
// clock records the hang-up watch of each pause.
struct FakeConsole {
  NullDisplay display;
  FakeKeyboard keyboard;
  RecordingSpeaker speaker;
  WatchingClock clock;
  ThrowingProgramEnd end;
  Console console{Services{&display, &keyboard, &speaker, &clock, &end}};

  // Row of the screen as text (CP437 bytes), trailing blanks kept.
  std::string RowText(int row) const {
    std::string s;
    const Screen& scr = console.GetScreen();
    for (int c = 1; c <= scr.Columns(); ++c) s.push_back(static_cast<char>(CellChar(scr.Cell(c, row))));
    return s;
  }
  std::uint8_t AttrAt(int column, int row) const {
    return CellAttr(console.GetScreen().Cell(column, row));
  }
  std::uint8_t CharAt(int column, int row) const {
    return CellChar(console.GetScreen().Cell(column, row));
  }
};

}  // namespace mivo::testing
