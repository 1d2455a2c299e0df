// The sysop's terminal: an ncursesw mirror of the cell grid and the keyboard
// with PC key codes, or the headless stand-ins.
#include "platform/posix/terminal.h"

#include <curses.h>
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <strings.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include "base/cp437.h"
#include "base/program_end.h"
#include "console/console.h"
#include "platform/local_terminal.h"
#include "platform/posix/signals.h"
#include "platform/posix/terminal_keys.h"
#include "platform/posix/write_all.h"

namespace mivo {
namespace {

constexpr int kEscapeDelayMs = 25;

// Only the character type is taken from the environment: the other
// categories stay "C", so number formatting and the like do not change.
void EnsureUtf8Characters() {
  std::setlocale(LC_CTYPE, "");
  const char* codeset = nl_langinfo(CODESET);
  if (codeset != nullptr && (strcasecmp(codeset, "UTF-8") == 0 || strcasecmp(codeset, "utf8") == 0))
    return;
  for (const char* name : {"C.UTF-8", "C.utf8", "en_US.UTF-8"})
    if (std::setlocale(LC_CTYPE, name) != nullptr) return;
}

// The sysop's curses terminal; curses has one current screen, so a program
// opens one at a time. Its keys go to the sysop's keyboard (local_terminal.h).
class CursesTerminal : public TerminalKeys {
 public:
  CursesTerminal() = default;
  CursesTerminal(const CursesTerminal&) = delete;
  CursesTerminal& operator=(const CursesTerminal&) = delete;
  ~CursesTerminal() override;

  bool Open(const std::string& option, std::string* error);
  // Back to the terminal's normal mode for good; safe to call again.
  void Restore();
  void Suspend();
  void Resume();

  // Drawing and reading go on only while curses owns the terminal.
  bool Active() const { return screen_ != nullptr && !restored_ && !suspended_ && !lost_; }
  bool InputLive() const { return screen_ != nullptr && !restored_ && !lost_; }
  int WaitHandle() const override { return InputLive() ? in_fd_ : -1; }
  // Where sysop lines go besides standard error (a terminal device).
  int LineHandle() const { return line_fd_; }
  // A terminal that has gone away is not watched any more.
  void WokeWithoutKey() override;

  bool TakeRedraw() {
    const bool r = redraw_;
    redraw_ = false;
    return r;
  }

  // Every key curses has, each PC code (see terminal_keys.h) to on_key.
  void ReadKeys(const std::function<void(int)>& on_key) override {
    if (!Active()) return;
    wint_t wc = 0;
    int rc;
    while ((rc = wget_wch(stdscr, &wc)) != ERR) {
      if (rc == KEY_CODE_YES && wc == KEY_RESIZE) {
        redraw_ = true;
        if (on_resize) on_resize();
        continue;
      }
      on_key(PcKeyFromCurses(rc == KEY_CODE_YES, static_cast<std::uint32_t>(wc)));
    }
  }

  attr_t CellAttrs(std::uint8_t attr) const { return attrs_[attr]; }
  short CellPair(std::uint8_t attr) const { return pairs_[attr]; }

  // Draws the mirror again at once when the terminal changes size.
  std::function<void()> on_resize;

 private:
  void SetUpColours();
  void SetUpModes();

  SCREEN* screen_ = nullptr;
  FILE* out_ = nullptr;
  FILE* in_ = nullptr;
  bool own_files_ = false;
  int in_fd_ = -1;
  int line_fd_ = -1;  // where sysop lines go once the terminal is restored
  bool restored_ = false;
  bool suspended_ = false;
  bool lost_ = false;
  bool redraw_ = true;
  attr_t attrs_[256] = {};
  short pairs_[256] = {};
};

bool CursesTerminal::Open(const std::string& option, std::string* error) {
  const char* term = std::getenv("TERM");
  if (term == nullptr || *term == '\0') {
    *error = "TERM is not set";
    return false;
  }
  if (option == "tty") {
    if (!::isatty(STDIN_FILENO) || !::isatty(STDOUT_FILENO)) {
      *error = "standard input and output are not a terminal";
      return false;
    }
    out_ = stdout;
    in_ = stdin;
    in_fd_ = STDIN_FILENO;
    line_fd_ = STDERR_FILENO;
  } else {
    // O_NONBLOCK only so that opening a line without carrier cannot hang.
    const int fd = ::open(option.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
      *error = option + ": " + std::strerror(errno);
      return false;
    }
    if (!::isatty(fd)) {
      ::close(fd);
      *error = option + ": not a terminal";
      return false;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    const int in_fd = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    out_ = ::fdopen(fd, "w");
    in_ = in_fd >= 0 ? ::fdopen(in_fd, "r") : nullptr;
    if (out_ == nullptr || in_ == nullptr) {
      if (out_ != nullptr)
        std::fclose(out_);
      else
        ::close(fd);
      if (in_ != nullptr)
        std::fclose(in_);
      else if (in_fd >= 0)
        ::close(in_fd);
      out_ = in_ = nullptr;
      *error = option + ": " + std::strerror(errno);
      return false;
    }
    own_files_ = true;
    in_fd_ = in_fd;
    line_fd_ = fd;
  }

  EnsureUtf8Characters();
  screen_ = newterm(nullptr, out_, in_);
  if (screen_ == nullptr) {
    *error = std::string("cannot use terminal type \"") + term + "\"";
    if (own_files_) {
      std::fclose(out_);
      std::fclose(in_);
    }
    own_files_ = false;
    out_ = in_ = nullptr;
    return false;
  }
  set_term(screen_);
  SetUpModes();
  SetUpColours();
  erase();
  return true;
}

void CursesTerminal::SetUpModes() {
  cbreak();
  noecho();
  nonl();  // Enter arrives as CR
  intrflush(stdscr, FALSE);
  keypad(stdscr, TRUE);
  nodelay(stdscr, TRUE);
  scrollok(stdscr, FALSE);
  leaveok(stdscr, FALSE);
  // A refresh must finish even with keys waiting, or the mirror lags.
  typeahead(-1);
  set_escdelay(kEscapeDelayMs);
  curs_set(1);

  // The keyboard is a PC keyboard: Ctrl-S, Ctrl-Q, Ctrl-\, Ctrl-Z and
  // Ctrl-C are keys, not terminal controls. Ctrl-C read as the byte 3 is our
  // Ctrl-Break and never a SIGINT to the process group that started us (the
  // BBS or the shell); a SIGINT from outside still counts as Ctrl-Break.
  termios t{};
  if (::tcgetattr(in_fd_, &t) == 0) {
    t.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF);
    t.c_lflag &= ~static_cast<tcflag_t>(ISIG);
    ::tcsetattr(in_fd_, TCSANOW, &t);
  }
  def_prog_mode();
}

namespace {

// Eight-colour terminals such as the Linux console (TERM=linux) have exactly
// 64 pairs, 0 to 63, and pair 0 is fixed at light grey on black: that
// combination takes pair 0, and black on black the number it would have had.
short EightColourPair(int fg, int bg) {
  const int n = bg * 8 + fg;
  return static_cast<short>(n == 7 ? 0 : n == 0 ? 7 : n);
}

}  // namespace

void CursesTerminal::SetUpColours() {
  enum { kMono, kEight, kSixteen } depth = kMono;
  if (has_colors() && start_color() == OK) {
    if (COLORS >= 16 && COLOR_PAIRS > 8 * 16)
      depth = kSixteen;
    else if (COLORS >= 8 && COLOR_PAIRS >= 8 * 8)
      depth = kEight;
  }
  if (depth == kSixteen) {
    for (int bg = 0; bg < 8; ++bg)
      for (int fg = 0; fg < 16; ++fg)
        init_pair(static_cast<short>(1 + bg * 16 + fg), static_cast<short>(PcToAnsiColour(fg)),
                  static_cast<short>(PcToAnsiColour(bg)));
  } else if (depth == kEight) {
    for (int bg = 0; bg < 8; ++bg)
      for (int fg = 0; fg < 8; ++fg)
        if (const short pair = EightColourPair(fg, bg); pair != 0)
          init_pair(pair, static_cast<short>(PcToAnsiColour(fg)),
                    static_cast<short>(PcToAnsiColour(bg)));
  }
  for (int a = 0; a < 256; ++a) {
    const int fg = a & 0x0F;
    const int bg = (a >> 4) & 0x07;
    attr_t attrs = (a & 0x80) != 0 ? A_BLINK : A_NORMAL;
    short pair = 0;
    switch (depth) {
      case kSixteen: pair = static_cast<short>(1 + bg * 16 + fg); break;
      case kEight:
        pair = EightColourPair(fg & 7, bg);
        if (fg & 8) attrs |= A_BOLD;
        break;
      case kMono:
        if (fg & 8) attrs |= A_BOLD;
        if (bg != 0) attrs |= A_REVERSE;
        break;
    }
    attrs_[a] = attrs;
    pairs_[a] = pair;
  }
}

void CursesTerminal::Restore() {
  if (screen_ == nullptr || restored_) return;
  restored_ = true;
  set_term(screen_);
  if (!suspended_) {
    keypad(stdscr, FALSE);
    attrset(A_NORMAL);
    endwin();
  }
  std::fflush(out_);
}

void CursesTerminal::Suspend() {
  if (!Active()) return;
  def_prog_mode();
  endwin();
  suspended_ = true;
}

void CursesTerminal::Resume() {
  if (!suspended_ || restored_) return;
  suspended_ = false;
  reset_prog_mode();
  // The child drew on the terminal: paint everything again.
  clearok(curscr, TRUE);
  refresh();
}

void CursesTerminal::WokeWithoutKey() {
  if (!InputLive()) return;
  pollfd pfd{in_fd_, POLLIN, 0};
  if (::poll(&pfd, 1, 0) == 1 && (pfd.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) lost_ = true;
}

CursesTerminal::~CursesTerminal() {
  Restore();
  if (screen_ != nullptr) delscreen(screen_);
  if (own_files_) {
    std::fclose(out_);
    std::fclose(in_);
  }
}

class CursesDisplay : public Display {
 public:
  explicit CursesDisplay(std::shared_ptr<CursesTerminal> terminal) : t_(std::move(terminal)) {
    t_->on_resize = [this] {
      if (last_screen_ != nullptr) Refresh(*last_screen_);
    };
  }
  ~CursesDisplay() override { t_->on_resize = nullptr; }

  void Refresh(const Screen& screen) override {
    last_screen_ = &screen;
    if (!t_->Active()) return;
    const int width = std::min(COLS, screen.Columns());
    const int height = std::min(LINES, screen.Rows());
    if (t_->TakeRedraw() || width != width_ || height != height_) {
      erase();
      width_ = std::max(width, 0);
      height_ = std::max(height, 0);
      shadow_.assign(static_cast<std::size_t>(width_) * height_, kUnknown);
    }
    for (int r = 0; r < height_; ++r) {
      for (int c = 0; c < width_; ++c) {
        const CellWord cell = screen.Cell(c + 1, r + 1);
        std::uint32_t& seen = shadow_[static_cast<std::size_t>(r) * width_ + c];
        if (seen == cell) continue;
        seen = cell;
        Draw(r, c, cell);
      }
    }
    if (width_ > 0 && height_ > 0) {
      const int row = std::clamp(screen.CursorRow(), 1, height_) - 1;
      const int col = std::clamp(screen.CursorColumn(), 1, width_) - 1;
      move(row, col);
    }
    refresh();
  }

  void Bell() override {
    if (t_->Active()) beep();
  }
  void Suspend() override { t_->Suspend(); }
  void Resume() override { t_->Resume(); }

 private:
  static constexpr std::uint32_t kUnknown = 0xFFFFFFFFu;

  void Draw(int row, int col, CellWord cell) {
    const std::uint8_t attr = CellAttr(cell);
    wchar_t glyph[2] = {static_cast<wchar_t>(Cp437ToUnicode(CellChar(cell))), L'\0'};
    cchar_t cc;
    setcchar(&cc, glyph, t_->CellAttrs(attr), t_->CellPair(attr), nullptr);
    // Writing the bottom-right cell reports an error but draws the cell.
    mvadd_wch(row, col, &cc);
  }

  std::shared_ptr<CursesTerminal> t_;
  const Screen* last_screen_ = nullptr;  // the console's grid, which outlives its waits
  int width_ = -1;
  int height_ = -1;
  std::vector<std::uint32_t> shadow_;
};

}  // namespace

LocalTerminal OpenTerminalDevice(const std::string& option, ProgramEnd& end, std::string* error) {
  LocalTerminal result;
  if (option.empty()) {
    *error = "no terminal named";
    return result;
  }
  auto terminal = std::make_shared<CursesTerminal>();
  if (!terminal->Open(option, error)) return result;
  const std::weak_ptr<CursesTerminal> weak = terminal;
  end.AtEnd([weak] {
    if (auto t = weak.lock()) t->Restore();
  });
  // A line for the sysop comes at the end: the mirror gives way first, so
  // the line is not drawn over by curses or hidden with the mirror's screen.
  end.SetSysopLineWriter([weak, line_fd = terminal->LineHandle()](const std::string& line) {
    if (auto t = weak.lock()) {
      t->Restore();
      if (line_fd != STDERR_FILENO) WriteAll(line_fd, line + "\r\n");
    }
    WriteAll(STDERR_FILENO, line + "\n");
  });
  result.display = std::make_unique<CursesDisplay>(terminal);
  result.keyboard = MakeSysopKeyboard(terminal, end);
  return result;
}

}  // namespace mivo
