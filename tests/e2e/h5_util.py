"""Helpers for driving setup in tmux: one private tmux server per session, the
pane read back as text or as cells with PC colours."""

import itertools
import os
import re
import shutil
import subprocess
import tempfile
import time

BUILD_DIR = os.environ.get("MIVO_BUILD_DIR", os.path.join(os.path.dirname(__file__), "..", "..", "build"))
SETUP = os.path.join(BUILD_DIR, "src", "setup", "mivonews-setup")

_counter = itertools.count()

# CP437 glyphs as the mirror shows them.
FILL = "\u2592"      # 177
BLOCK = "\u2588"     # 219
H_EDGE = "\u2550"    # 205
V_EDGE = "\u2551"    # 186
TOP_LEFT = "\u2554"  # 201
TOP_RIGHT = "\u2557"  # 187
BOTTOM_LEFT = "\u255a"  # 200
BOTTOM_RIGHT = "\u255d"  # 188
GAMMA = "\u0393"     # 226


def pc_colour(ansi):
    """ANSI colour number (0-15) to the PC's: red and blue bits swapped."""
    base = ansi & 7
    return (ansi & 8) | ((base & 1) << 2) | (base & 2) | ((base & 4) >> 2)


_SGR = re.compile(r"\x1b\[([0-9;:]*)m")
_OTHER_ESC = re.compile(r"\x1b[()][0-9A-B]|\x1b[=>]")


def parse_cells(text):
    """Rows of (char, fg, bg) from capture-pane -e output; colours as PC
    numbers, None for the terminal's default."""
    fg = bg = None
    bold = False
    rows = []
    for line in text.split("\n"):
        line = _OTHER_ESC.sub("", line)
        row = []
        pos = 0
        for m in list(_SGR.finditer(line)) + [None]:
            end = m.start() if m else len(line)
            for ch in line[pos:end]:
                shown = fg
                if shown is not None and bold and shown < 8:
                    shown += 8
                row.append((ch, shown, bg))
            if m is None:
                break
            pos = m.end()
            params = [int(p) if p else 0 for p in re.split("[;:]", m.group(1))] or [0]
            i = 0
            while i < len(params):
                p = params[i]
                if p == 0:
                    fg = bg = None
                    bold = False
                elif p == 1:
                    bold = True
                elif p == 22:
                    bold = False
                elif 30 <= p <= 37:
                    fg = pc_colour(p - 30)
                elif 90 <= p <= 97:
                    fg = pc_colour(p - 90 + 8)
                elif p == 39:
                    fg = None
                elif 40 <= p <= 47:
                    bg = pc_colour(p - 40)
                elif 100 <= p <= 107:
                    bg = pc_colour(p - 100 + 8)
                elif p == 49:
                    bg = None
                elif p in (38, 48) and i + 2 < len(params) and params[i + 1] == 5:
                    n = params[i + 2]
                    value = pc_colour(n) if n < 16 else n
                    if p == 38:
                        fg = value
                    else:
                        bg = value
                    i += 2
                elif p in (38, 48) and i + 1 < len(params) and params[i + 1] == 2:
                    i += 4
                i += 1
        rows.append(row)
    return rows


class Tmux:
    """A private tmux server with one 80 x 25 pane running sh in cwd. The
    alternate screen is off, so what a program leaves stays in the pane."""

    def __init__(self, cwd, env=None, width=80, height=25):
        self.socket = "h5-setup-%d-%d" % (os.getpid(), next(_counter))
        self.tools = tempfile.mkdtemp(prefix="h5-tmux-")
        conf = os.path.join(self.tools, "tmux.conf")
        with open(conf, "w") as f:
            f.write("set -g default-terminal tmux-256color\n"
                    "set -g status off\n"
                    "set -wg alternate-screen off\n"
                    "set -g escape-time 10\n")
        base = {k: v for k, v in os.environ.items() if k not in ("COMSPEC", "TMUX", "TMUX_PANE")}
        base.update(LANG="C.UTF-8", LC_ALL="C.UTF-8", TERM="xterm-256color", PS1="$ ")
        base.update(env or {})
        self.env = base
        self._tmux("-f", conf, "new-session", "-d", "-s", "t", "-x", str(width), "-y", str(height),
                   "-c", cwd, "sh")

    def _tmux(self, *args, check=True):
        return subprocess.run(["tmux", "-L", self.socket] + list(args), env=self.env, check=check,
                              capture_output=True, text=True, timeout=20)

    def close(self):
        self._tmux("kill-server", check=False)
        shutil.rmtree(self.tools, ignore_errors=True)

    def log_output(self):
        """From now on, everything the pane receives goes to a log file."""
        self.log = os.path.join(self.tools, "pane.log")
        self._tmux("pipe-pane", "-o", "-t", "t", "cat >> " + self.log)

    def logged(self):
        with open(self.log, "rb") as f:
            return f.read()

    def run(self, command_line):
        """Types the command line into the shell; its exit code will be in rc_file."""
        self.rc_file = os.path.join(self.tools, "rc")
        self.type_text("%s; echo $? > %s" % (command_line, self.rc_file))
        self.keys("Enter")

    def type_text(self, text):
        self._tmux("send-keys", "-t", "t", "-l", text)

    def keys(self, *names):
        self._tmux("send-keys", "-t", "t", *names)

    def text(self):
        return self._tmux("capture-pane", "-p", "-N", "-t", "t").stdout.split("\n")

    def cells(self):
        return parse_cells(self._tmux("capture-pane", "-p", "-e", "-N", "-t", "t").stdout)

    def cursor(self):
        out = self._tmux("display-message", "-p", "-t", "t", "#{cursor_x} #{cursor_y}").stdout.split()
        return int(out[0]) + 1, int(out[1]) + 1

    def wait_for(self, predicate, what, timeout=15):
        deadline = time.monotonic() + timeout
        while True:
            lines = self.text()
            if predicate(lines):
                return lines
            if time.monotonic() > deadline:
                raise AssertionError("timed out waiting for %s; pane:\n%s" % (what, "\n".join(lines)))
            time.sleep(0.05)

    def wait_text(self, needle, timeout=15):
        return self.wait_for(lambda lines: any(needle in l for l in lines), repr(needle), timeout)

    def exit_code(self, timeout=15):
        deadline = time.monotonic() + timeout
        while True:
            try:
                with open(self.rc_file) as f:
                    content = f.read()
                if content.endswith("\n"):
                    return int(content)
            except FileNotFoundError:
                pass
            if time.monotonic() > deadline:
                raise AssertionError("program did not end; pane:\n" + "\n".join(self.text()))
            time.sleep(0.05)
