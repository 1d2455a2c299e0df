"""tmux as the sysop's terminal: a private tmux server (its own -L socket)
with one shell pane; type into it, read it back as text or cells, wait for a
state of the screen."""
import itertools
import os
import shlex
import shutil
import subprocess
import tempfile

import sgr_cells
from waiting import eventually

_counter = itertools.count()
_TMUX_VARIABLES = ("TMUX", "TMUX_PANE")


def have_tmux():
    return shutil.which("tmux") is not None


def shell_env(utf8=True, **changes):
    """The test's environment for a pane's shell, less tmux's own variables
    and COMSPEC: with utf8 in the C.UTF-8 locale, else with no locale at all
    (the programs must then choose one themselves)."""
    env = {k: v for k, v in os.environ.items() if k not in _TMUX_VARIABLES + ("COMSPEC",)}
    for name in ("LANG", "LC_ALL", "LC_CTYPE"):
        env.pop(name, None)
    if utf8:
        env.update(LANG="C.UTF-8", LC_ALL="C.UTF-8")
    env.update(changes)
    return env


def line_with(lines, text):
    """The first of lines that contains text; an AssertionError if none does."""
    for line in lines:
        if text in line:
            return line
    raise AssertionError("no line with %r" % text)


class TmuxPane:
    """One pane of width x height running sh in cwd with exactly the
    environment env (default shell_env()), TERM=term and the prompt "$ ".
    With alternate_screen off, what a program leaves stays in the pane.
    join: captured lines that the terminal wrapped come back joined."""

    def __init__(self, width=80, height=25, term="tmux-256color", env=None, cwd=None,
                 alternate_screen=False, join=False):
        self.socket = "mivo-%d-%d" % (os.getpid(), next(_counter))
        self.term = term
        self.join = join
        self.tools = tempfile.mkdtemp(prefix="mivo-pane-")
        self.rc_file = os.path.join(self.tools, "rc")
        self.log = os.path.join(self.tools, "pane.log")
        conf = os.path.join(self.tools, "tmux.conf")
        with open(conf, "w") as f:
            f.write("set -g default-terminal %s\n"
                    "set -g status off\n"
                    "set -g escape-time 10\n"
                    "set -wg alternate-screen %s\n" % (term, "on" if alternate_screen else "off"))
        shell = dict(shell_env() if env is None else env, TERM=term, PS1="$ ")
        self._shell = "env -i %s " % " ".join(shlex.quote("%s=%s" % kv) for kv in shell.items())
        # tmux itself reads and writes UTF-8.
        self._tmux_env = {k: v for k, v in os.environ.items() if k not in _TMUX_VARIABLES}
        self._tmux_env["LC_ALL"] = "C.UTF-8"
        self._tmux("-f", conf, "new-session", "-d", "-x", str(width), "-y", str(height),
                   *(["-c", cwd] if cwd else []), self._shell + "sh")

    def _tmux(self, *args, check=True):
        return subprocess.run(["tmux", "-L", self.socket] + list(args), env=self._tmux_env,
                              check=check, capture_output=True, text=True, timeout=20).stdout

    def close(self):
        self._tmux("kill-server", check=False)
        shutil.rmtree(self.tools, ignore_errors=True)

    @staticmethod
    def _target(target):
        return ["-t", target] if target else []

    # --- Typing ---

    def send(self, *keys, target=None):
        """Keys by tmux's names (Enter, Up, C-c, ...)."""
        self._tmux("send-keys", *self._target(target), *keys)

    def type(self, text, target=None):
        """Text as it stands."""
        self._tmux("send-keys", *self._target(target), "-l", text)

    def run(self, command, record_exit=False):
        """Types a command line into the shell and Enter; with record_exit its
        exit code will be read by exit_code()."""
        if record_exit:
            command += "; echo $? > %s" % shlex.quote(self.rc_file)
        self.type(command)
        self.send("Enter")

    def new_window(self, command):
        """A second window running command; returns its target name."""
        return self._tmux("new-window", "-d", "-P", "-F", "#{window_id}",
                          self._shell + command).strip()

    def resize(self, width, height):
        self._tmux("resize-window", "-x", str(width), "-y", str(height))

    def log_output(self):
        """From now on, everything the pane receives goes to a log (logged())."""
        open(self.log, "ab").close()  # there to read before the pipe's cat has started
        self._tmux("pipe-pane", "-o", "cat >> " + shlex.quote(self.log))

    # --- Reading ---

    def capture(self, escapes=False, target=None, history=0):
        """The screen's lines, trailing blanks kept; with escapes the SGR
        renditions; history: that many lines of scrolled-off history first."""
        args = ["capture-pane", "-p", "-N"] + (["-J"] if self.join else [])
        if escapes:
            args.append("-e")
        if history:
            args += ["-S", str(-history)]
        return self._tmux(*args, *self._target(target)).split("\n")

    def cells(self, target=None):
        """The screen as rows of sgr_cells.Cell."""
        return sgr_cells.cells(self.capture(escapes=True, target=target))

    def pc_cells(self):
        """The screen as rows of (char, fg, bg), colours as PC numbers."""
        return [[(c.char, sgr_cells.pc_colour(c.fg), sgr_cells.pc_colour(c.bg)) for c in row]
                for row in self.cells()]

    def display(self, fmt, target=None):
        return self._tmux("display-message", *self._target(target), "-p", fmt).strip()

    def cursor(self, target=None):
        """The cursor's column and row, from 1."""
        x, y = self.display("#{cursor_x} #{cursor_y}", target).split()
        return int(x) + 1, int(y) + 1

    def pid(self):
        """The pane's shell."""
        return int(self.display("#{pane_pid}"))

    def logged(self):
        with open(self.log, "rb") as f:
            return f.read()

    # --- Waiting ---

    def wait_for(self, check, what, timeout=15.0, target=None):
        """Captures the screen until check(lines) holds (see waiting) and
        returns those lines."""
        seen = []

        def attempt():
            seen[:] = [self.capture(target=target)]
            result = check(seen[0])
            return False if result is False else seen[0]

        return eventually(attempt, what, timeout,
                          lambda: "screen:\n" + "\n".join(seen[0] if seen else []))

    def wait_for_text(self, text, timeout=15.0, target=None):
        return self.wait_for(lambda lines: any(text in l for l in lines), repr(text), timeout,
                             target)

    def exit_code(self, timeout=15.0):
        """The exit code of the command run with record_exit, once it has
        ended."""
        def code():
            try:
                with open(self.rc_file) as f:
                    content = f.read()
            except FileNotFoundError:
                return False
            return int(content) if content.endswith("\n") else False

        return eventually(code, "the program's end", timeout,
                          lambda: "screen:\n" + "\n".join(self.capture()))
