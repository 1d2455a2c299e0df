// Test-only program: draws a known picture through the console onto the
// sysop's terminal, then reads keys until 'q'.
//   --local=WHERE   tty (default), none or a terminal device
//   --no-break      break checking off: Ctrl-C is the key 3
//   --child=PATH    's' runs PATH (the terminal is handed over meanwhile)
// 'e' ends with run-time error 5. After the terminal is restored the keys read
// are printed as "KEYS: 0 72 ..." on standard output.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "base/program_end.h"
#include "console/console.h"
#include "dos/dos.h"
#include "platform/posix/clock.h"
#include "platform/posix/program_end.h"
#include "platform/posix/signals.h"
#include "platform/posix/terminal.h"

namespace {

class SilentSpeaker : public mivo::Speaker {
 public:
  void ToneOn(unsigned) override {}
  void ToneOff() override {}
};

void Put(mivo::Screen& s, int col, int row, int ch, int attr) {
  s.SetCell(col, row, mivo::MakeCell(static_cast<std::uint8_t>(ch), static_cast<std::uint8_t>(attr)));
}

void DrawPicture(mivo::Console& console) {
  mivo::Screen& s = console.GetScreen();
  // Row 1-3: a double-line box with "Box" inside.
  Put(s, 1, 1, 0xC9, 0x07);
  for (int c = 2; c <= 9; ++c) Put(s, c, 1, 0xCD, 0x07);
  Put(s, 10, 1, 0xBB, 0x07);
  Put(s, 1, 2, 0xBA, 0x07);
  console.MoveCursor(2, 2);
  console.SetTextAttr(0x07);
  console.Write(" Box   ");
  Put(s, 10, 2, 0xBA, 0x07);
  Put(s, 1, 3, 0xC8, 0x07);
  for (int c = 2; c <= 9; ++c) Put(s, c, 3, 0xCD, 0x07);
  Put(s, 10, 3, 0xBC, 0x07);
  // Row 5: the shades and the full block.
  const int shades[] = {0xB0, 0xB1, 0xB2, 0xDB};
  for (int i = 0; i < 4; ++i) Put(s, 1 + i, 5, shades[i], 0x07);
  // Row 6: codes 0-31, then 127.
  for (int i = 0; i < 32; ++i) Put(s, 1 + i, 6, i, 0x07);
  Put(s, 33, 6, 127, 0x07);
  // Rows 7 and 8: codes 128-255.
  for (int i = 0; i < 64; ++i) {
    Put(s, 1 + i, 7, 128 + i, 0x07);
    Put(s, 1 + i, 8, 192 + i, 0x07);
  }
  // Row 10: the 16 foregrounds on black; row 11: the 8 backgrounds.
  for (int i = 0; i < 16; ++i) Put(s, 1 + i, 10, 'A' + i, i);
  for (int i = 0; i < 8; ++i) Put(s, 1 + i, 11, 'a' + i, (i << 4) | 0x07);
  // Row 12: one blinking cell, bright yellow on blue.
  Put(s, 1, 12, 'Z', 0x9E);
  // Row 25, the last row, ends in a cell at the bottom-right corner.
  console.MoveCursor(1, 25);
  console.Write("READY");
  Put(s, 80, 25, '#', 0x07);
  console.MoveCursor(40, 20);
}

}  // namespace

int main(int argc, char** argv) {
  std::string local = "tty";
  std::string child;
  bool break_check = true;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg.starts_with("--local=")) local = arg.substr(8);
    else if (arg == "--no-break") break_check = false;
    else if (arg.starts_with("--child=")) child = arg.substr(8);
    else {
      std::fprintf(stderr, "console_probe: unknown option %s\n", argv[i]);
      return 2;
    }
  }

  mivo::PosixProgramEnd end;
  mivo::InstallSignalHandlers();
  // Registered before the terminal, so it runs after the terminal's restore.
  std::vector<int> keys;
  end.AtEnd([&keys] {
    std::string line = "KEYS:";
    for (int k : keys) line += " " + std::to_string(k);
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
  });

  std::string error;
  mivo::LocalTerminal terminal = mivo::OpenLocalTerminal(local, end, &error);
  if (!terminal.display || !terminal.keyboard) {
    std::fprintf(stderr, "console_probe: %s\n", error.c_str());
    return 2;
  }
  std::unique_ptr<mivo::Clock> clock = mivo::MakeSteadyClock(end);
  SilentSpeaker speaker;
  mivo::Console console(mivo::Services{terminal.display.get(), terminal.keyboard.get(), &speaker,
                                       clock.get(), &end});
  console.SetBreakCheck(break_check);

  DrawPicture(console);
  console.BeforeWait();
  mivo::EndOnRunTimeError(end, [&] {
    for (;;) {
      const std::uint8_t key = console.GetKey();
      keys.push_back(key);
      if (key == 'q') end.End(0);
      if (key == 'e') throw mivo::RunTimeError(5);
      if (key == 's' && !child.empty()) {
        mivo::RunProgram(&console, mivo::CountedString(child), mivo::CountedString());
      }
    }
  });
  return 0;  // not reached: 'q' and 'e' end the program
}
