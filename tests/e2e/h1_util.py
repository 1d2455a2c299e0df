"""tmux as the sysop's terminal: start a pane, type into it, read it back."""

import itertools
import os
import re
import shutil
import subprocess
import time

_counter = itertools.count()


class TmuxPane:
    """A private tmux server (its own -L socket) with one shell pane."""

    def __init__(self, width=100, height=30, term="tmux-256color"):
        self.socket = "h1-%d-%d" % (os.getpid(), next(_counter))
        self.term = term
        env = dict(os.environ)
        env["LC_ALL"] = "C.UTF-8"  # tmux itself reads and writes UTF-8
        env.pop("TMUX", None)
        # The shell in the pane has no UTF-8 locale: the programs must
        # choose one themselves.
        shell = "env -u LANG -u LC_ALL -u LC_CTYPE TERM=%s PS1='$ ' sh" % term
        self._tmux("-f", "/dev/null", "new-session", "-d", "-x", str(width), "-y",
                   str(height), shell, env=env)
        self._tmux("set-option", "-g", "default-terminal", term)

    def _tmux(self, *args, env=None):
        return subprocess.run(["tmux", "-L", self.socket] + list(args), env=env,
                              check=True, capture_output=True, text=True).stdout

    def close(self):
        subprocess.run(["tmux", "-L", self.socket, "kill-server"], capture_output=True)

    def new_window(self, command):
        """A second window running command; returns its target name."""
        out = self._tmux("new-window", "-d", "-P", "-F", "#{window_id}",
                         "env TERM=%s %s" % (self.term, command))
        return out.strip()

    def resize(self, width, height):
        self._tmux("resize-window", "-x", str(width), "-y", str(height))

    def send(self, *keys, target=None):
        self._tmux("send-keys", *(["-t", target] if target else []), *keys)

    def type(self, text, target=None):
        self._tmux("send-keys", *(["-t", target] if target else []), "-l", text)

    def run(self, command):
        self.type(command)
        self.send("Enter")

    def capture(self, escapes=False, target=None):
        args = ["capture-pane", "-p", "-N", "-J"]
        if escapes:
            args.append("-e")
        if target:
            args += ["-t", target]
        return self._tmux(*args).split("\n")

    def display(self, fmt, target=None):
        return self._tmux("display-message", *(["-t", target] if target else []),
                          "-p", fmt).strip()

    def wait_for(self, predicate, what, timeout=10.0, target=None):
        deadline = time.monotonic() + timeout
        while True:
            lines = self.capture(target=target)
            if predicate(lines):
                return lines
            if time.monotonic() > deadline:
                raise AssertionError("timed out waiting for %s; screen:\n%s"
                                     % (what, "\n".join(lines)))
            time.sleep(0.05)

    def wait_for_text(self, text, timeout=10.0, target=None):
        return self.wait_for(lambda lines: any(text in l for l in lines), repr(text),
                             timeout, target)

    def child_pid(self, name):
        """The pid of the pane shell's child called name."""
        shell = int(self.display("#{pane_pid}"))
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:
            for entry in os.listdir("/proc"):
                if not entry.isdigit():
                    continue
                try:
                    with open("/proc/%s/stat" % entry) as f:
                        stat = f.read()
                except OSError:
                    continue
                comm = stat[stat.index("(") + 1:stat.rindex(")")]
                ppid = int(stat[stat.rindex(")") + 2:].split()[1])
                if ppid == shell and comm == name[:15]:
                    return int(entry)
            time.sleep(0.05)
        raise AssertionError("no process %s under the pane's shell" % name)


def have_tmux():
    return shutil.which("tmux") is not None


_SGR = re.compile(r"\x1b\[([0-9;]*)m")


def sgr_screen(lines):
    """Escaped capture lines as rows of (char, fg, bg, blink), fg/bg as
    terminal colour numbers or None for the default; bold makes colours 0-7
    their bright forms, as on eight-colour terminals. tmux carries the
    rendition from one line to the next."""
    state = [None, None, False, False]
    return [_sgr_cells(line, state) for line in lines]


def _sgr_cells(line, state):
    cells = []
    fg, bg, blink, bold = state
    pos = 0
    while pos < len(line):
        m = _SGR.match(line, pos)
        if m:
            params = [int(p) if p else 0 for p in m.group(1).split(";")]
            i = 0
            while i < len(params):
                p = params[i]
                if p == 0:
                    fg = bg = None
                    blink = bold = False
                elif p == 1:
                    bold = True
                elif p == 22:
                    bold = False
                elif p == 5:
                    blink = True
                elif p == 25:
                    blink = False
                elif 30 <= p <= 37:
                    fg = p - 30
                elif 90 <= p <= 97:
                    fg = p - 90 + 8
                elif p == 39:
                    fg = None
                elif 40 <= p <= 47:
                    bg = p - 40
                elif 100 <= p <= 107:
                    bg = p - 100 + 8
                elif p == 49:
                    bg = None
                elif p in (38, 48) and i + 2 < len(params) and params[i + 1] == 5:
                    if p == 38:
                        fg = params[i + 2]
                    else:
                        bg = params[i + 2]
                    i += 2
                i += 1
            pos = m.end()
            continue
        if line[pos] == "\x1b":  # some other escape: skip its final byte
            end = pos + 1
            while end < len(line) and not line[end].isalpha():
                end += 1
            pos = end + 1
            continue
        shown = fg + 8 if bold and fg is not None and fg < 8 else fg
        cells.append((line[pos], shown, bg, blink))
        pos += 1
    state[:] = [fg, bg, blink, bold]
    return cells


def stty_flags(lines):
    """The words of `stty -a` output found in lines."""
    words = set()
    for line in lines:
        words.update(w.strip(";") for w in line.split())
    return words
