// The sysop's side on Windows: the grid mirrored in the console with
// WriteConsoleOutputW (CP437 glyphs, PC attributes, which are the console's
// own), keys from ReadConsoleInputW as PC key codes, processed input off so
// Ctrl-C is a key; without a console, the keyboard alone (headless).
#include <algorithm>
#include <functional>
#include <vector>

#include "base/cp437.h"
#include "console/console.h"
#include "platform/host.h"
#include "platform/local_terminal.h"
#include "platform/win32/console_keys.h"
#include "platform/win32/win32.h"

namespace mivo {
namespace {

// The console: its own screen buffer while the program runs (the sysop's
// screen comes back as it was), the input modes put back on every way out;
// its keys go to the sysop's keyboard (local_terminal.h).
class ConsoleTerminal : public TerminalKeys {
 public:
  bool Open(std::string* error) {
    in_ = GetStdHandle(STD_INPUT_HANDLE);
    original_out_ = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD out_mode = 0;
    if (!GetConsoleMode(in_, &saved_in_mode_) || !GetConsoleMode(original_out_, &out_mode)) {
      *error = "standard input and output are not a console";
      return false;
    }
    out_ =
        CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, CONSOLE_TEXTMODE_BUFFER, nullptr);
    if (out_ == INVALID_HANDLE_VALUE) {
      *error = "no console screen buffer: " + WindowsReason(GetLastError());
      return false;
    }
    Activate();
    return true;
  }

  ~ConsoleTerminal() override {
    Restore();
    if (out_ != INVALID_HANDLE_VALUE) CloseHandle(out_);
  }

  void Activate() {
    // No line editing, no echo, no processed Ctrl-C, no mouse or window events.
    SetConsoleMode(in_, ENABLE_EXTENDED_FLAGS);
    SetConsoleActiveScreenBuffer(out_);
    active_ = true;
  }

  void Restore() {
    if (!active_) return;
    active_ = false;
    SetConsoleActiveScreenBuffer(original_out_);
    SetConsoleMode(in_, saved_in_mode_);
  }

  bool Active() const { return active_; }
  HANDLE Output() const { return out_; }

  int WaitHandle() const override { return active_ ? HandleToInt(in_) : -1; }

  void ReadKeys(const std::function<void(int)>& on_key) override {
    if (!active_) return;
    INPUT_RECORD records[64];
    DWORD waiting = 0;
    while (GetNumberOfConsoleInputEvents(in_, &waiting) && waiting > 0) {
      DWORD n = 0;
      if (!ReadConsoleInputW(in_, records, 64, &n) || n == 0) return;
      for (DWORD i = 0; i < n; ++i) {
        if (records[i].EventType != KEY_EVENT) continue;
        const KEY_EVENT_RECORD& k = records[i].Event.KeyEvent;
        if (!k.bKeyDown) continue;
        const int key = PcKeyFromConsole(k.wVirtualKeyCode, k.uChar.UnicodeChar);
        for (WORD r = 0; r < (k.wRepeatCount ? k.wRepeatCount : 1); ++r) on_key(key);
      }
    }
  }

 private:
  HANDLE in_ = INVALID_HANDLE_VALUE;
  HANDLE original_out_ = INVALID_HANDLE_VALUE;
  HANDLE out_ = INVALID_HANDLE_VALUE;
  DWORD saved_in_mode_ = 0;
  bool active_ = false;
};

class ConsoleDisplay : public Display {
 public:
  explicit ConsoleDisplay(std::shared_ptr<ConsoleTerminal> t) : t_(std::move(t)) {}

  void Refresh(const Screen& screen) override {
    if (!t_->Active()) return;
    const SHORT columns = static_cast<SHORT>(screen.Columns());
    const SHORT rows = static_cast<SHORT>(screen.Rows());
    if (columns != columns_ || rows != rows_) {
      // The buffer exactly the grid's size, the window over all of it.
      SMALL_RECT window{0, 0, 0, 0};
      SetConsoleWindowInfo(t_->Output(), TRUE, &window);
      SetConsoleScreenBufferSize(t_->Output(), COORD{columns, rows});
      window = SMALL_RECT{0, 0, static_cast<SHORT>(columns - 1), static_cast<SHORT>(rows - 1)};
      SetConsoleWindowInfo(t_->Output(), TRUE, &window);
      columns_ = columns;
      rows_ = rows;
    }
    cells_.resize(static_cast<std::size_t>(columns) * rows);
    for (int r = 0; r < rows; ++r) {
      for (int c = 0; c < columns; ++c) {
        const CellWord cell = screen.Cell(c + 1, r + 1);
        CHAR_INFO& out = cells_[static_cast<std::size_t>(r) * columns + c];
        out.Char.UnicodeChar = static_cast<WCHAR>(Cp437ToUnicode(CellChar(cell)));
        // The console has no blink: bit 7 would be a bright background.
        out.Attributes = static_cast<WORD>(CellAttr(cell) & 0x7F);
      }
    }
    SMALL_RECT region{0, 0, static_cast<SHORT>(columns - 1), static_cast<SHORT>(rows - 1)};
    WriteConsoleOutputW(t_->Output(), cells_.data(), COORD{columns, rows}, COORD{0, 0}, &region);
    const int col = std::clamp(screen.CursorColumn(), 1, static_cast<int>(columns)) - 1;
    const int row = std::clamp(screen.CursorRow(), 1, static_cast<int>(rows)) - 1;
    SetConsoleCursorPosition(t_->Output(), COORD{static_cast<SHORT>(col), static_cast<SHORT>(row)});
  }

  void Bell() override {
    if (t_->Active()) MessageBeep(MB_OK);
  }
  void Suspend() override { t_->Restore(); }
  void Resume() override { t_->Activate(); }

 private:
  std::shared_ptr<ConsoleTerminal> t_;
  SHORT columns_ = 0;
  SHORT rows_ = 0;
  std::vector<CHAR_INFO> cells_;
};

}  // namespace

LocalTerminal OpenTerminalDevice(const std::string& option, ProgramEnd& end, std::string* error) {
  LocalTerminal result;
  if (option != "tty") {
    *error = "on Windows the sysop's screen is this console (tty) or none";
    return result;
  }
  auto terminal = std::make_shared<ConsoleTerminal>();
  if (!terminal->Open(error)) return result;
  const std::weak_ptr<ConsoleTerminal> weak = terminal;
  end.AtEnd([weak] {
    if (auto t = weak.lock()) t->Restore();
  });
  // The sysop's own screen comes back first, so the line stays readable.
  end.SetSysopLineWriter([weak](const std::string& line) {
    if (auto t = weak.lock()) t->Restore();
    WriteStandardErrorLine(line);
  });
  result.display = std::make_unique<ConsoleDisplay>(terminal);
  result.keyboard = MakeSysopKeyboard(terminal, end);
  return result;
}

}  // namespace mivo
