"""Helpers for the door's end-to-end tests: what the caller must receive,
built from the door's rules, and the running door on a caller's link."""
import os
import select
import shutil
import signal
import socket
import subprocess
import tempfile
import time

BUILD_DIR = os.environ.get("MIVO_BUILD_DIR", os.path.join(os.path.dirname(__file__), "..", "..", "build"))
SOURCE_DIR = os.environ.get("MIVO_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", ".."))
MIVONEWS = os.path.join(BUILD_DIR, "src", "viewer", "mivonews")

ESC = b"\x1b"
ANSI_DIGIT = b"04261537"


# --- What the door sends ---

def color(fg, bg):
    s = ESC + b"[0;"
    if fg > 7:
        s += b"1;"
        fg -= 8
    if bg > 7:
        s += b"5;"
        bg -= 8
    return s + b"3" + ANSI_DIGIT[fg % 8:fg % 8 + 1] + b";4" + ANSI_DIGIT[bg % 8:bg % 8 + 1] + b"m"


def pos(row, col):
    return ESC + b"[%d;%dH" % (row, col)


CLEAR = ESC + b"[2J"
PASS_START = color(0, 0) + pos(24, 1)
MENU_BAR = color(15, 0) + pos(23, 10) + b"[ Next ]    [ Prev ]    [ Exit ]"
TITLE = b"Mivo-News v1.2\xe12"
CREDIT = b"by Mivo-Productions"


def highlight(choice):
    buttons = {1: (11, b" Next "), 2: (23, b" Prev "), 3: (35, b" Exit ")}
    column, label = buttons[choice]
    return color(11, 1) + pos(23, column) + label + color(15, 0)


def page_line(page, count):
    return color(15, 0) + b"Page (%d) of (%d)" % (page, count)


def colour_cycle(text, offset, row, steps, colours):
    out = b""
    for i in range(1, len(text) + 1):
        for k in range(1, steps + 1):
            if k <= 9:
                out += color(colours[k - 1], 0)
            out += pos(row, offset + i) + text[i - 1:i]
    return out


def closing_screen(file_bytes, headline):
    return (CLEAR + file_bytes + pos(1, 1) + color(3, 0) + headline
            + colour_cycle(TITLE, 1, 2, 3, [11, 7, 14])
            + colour_cycle(CREDIT, 18, 2, 4, [8, 7, 15, 7]) + pos(22, 1))


def page_bytes(path):
    """A page as it goes out: up to its first 1Ah."""
    with open(path, "rb") as f:
        return f.read().split(b"\x1a", 1)[0]


KEY_BYTES = {"C": b"C", "D": b"D", "ENTER": b"\r", "RIGHT": ESC + b"[C", "LEFT": ESC + b"[D",
             "UP": ESC + b"[A", "c": b"c", "x": b"x"}


class DoorModel:
    """The caller's view of one session in a door directory: the bytes each
    key must bring. Files are looked at when the door would look at them."""

    def __init__(self, door_dir, page_count):
        self.dir = door_dir
        self.page_count = page_count
        self.current = 1
        self.choice = 1
        self.end_of_pages = False
        self.ended = False

    def _page(self, n):
        return os.path.join(self.dir, "MVO%d.Ans" % n)

    def _closing_file(self, name):
        path = os.path.join(self.dir, name)
        return page_bytes(path) if os.path.isfile(path) else b""

    def _show_current_page(self):
        out = CLEAR
        if os.path.isfile(self._page(self.current)):
            out += page_bytes(self._page(self.current))
        else:
            self.end_of_pages = True
        if not self.end_of_pages:
            out += pos(1, 5)
        return out + page_line(self.current, self.page_count)

    def start(self):
        """From start-up to the first wait for a key. The first clear goes to
        no port: the door information has not been read yet."""
        return self._show_current_page() + MENU_BAR + highlight(1) + PASS_START

    def key(self, name):
        """The bytes after one key, up to the next wait (or the end)."""
        nav = name in ("C", "D", "ENTER", "RIGHT", "LEFT")
        out = b""
        if nav:
            out += color(15, 0)
            if name in ("D", "LEFT"):
                self.choice = max(1, self.choice - 1)
            if name in ("C", "RIGHT"):
                self.choice = min(3, self.choice + 1)
        if name == "ENTER":
            if self.choice == 1:
                self.current += 1
                out += self._show_current_page()
            elif self.choice == 2:
                self.current = max(1, self.current - 1)
                out += CLEAR
                if os.path.isfile(self._page(self.current)):
                    out += page_bytes(self._page(self.current))
                out += pos(1, 5) + page_line(self.current, self.page_count)
            else:
                self.ended = True
                return out + closing_screen(self._closing_file("Endmivo.ans"), b"End of Mivo-News")
        if nav:
            out += MENU_BAR + highlight(self.choice)
        if self.end_of_pages:
            self.ended = True
            return out + closing_screen(self._closing_file("Endnews.ans"), b"End of The NewsPages")
        return out + PASS_START


# --- Door directories ---

DORINFO_COM1 = (b"TEST BBS\r\nSYS\r\nOP\r\nCOM1\r\n38400 BAUD,N,8,1\r\n0\r\nJANE\r\nCALLER\r\n"
                b"TOWN\r\n1\r\n100\r\n60\r\n")
DORINFO_COM0 = DORINFO_COM1.replace(b"COM1", b"COM0")


def make_door_dir(pages=(1, 2, 3), extra_pages=(), dorinfo=DORINFO_COM1, config=True,
                  closing=True, page_size=None):
    """A temporary door directory with numbered pages, a configuration file
    that names a DORINFO1.DEF in it, and the closing files."""
    d = tempfile.mkdtemp(prefix="mivo_h7_")
    with open(os.path.join(d, "dorinfo1.def"), "wb") as f:
        f.write(dorinfo)
    if config:
        with open(os.path.join(d, "Mivonews.cfg"), "wb") as f:
            f.write(os.path.join(d, "dorinfo1.def").encode() + b"\r\n" + d.encode() + b"\r\n")
    for n in pages:
        with open(os.path.join(d, "MVO%d.Ans" % n), "wb") as f:
            if page_size and n == 1:
                line = b"\x1b[0;1;32m" + b"long page " * 7 + b"\r\n"
                f.write(line * (page_size // len(line) + 1))
            else:
                f.write(b"\x1b[0;1;3%dm" % n + b"Page number %d\r\n" % n
                        + b"\x1b[5;10H\xc9\xcd\xcd\xbb\x1a trailer never sent")
    for name in extra_pages:
        with open(os.path.join(d, name), "wb") as f:
            f.write(b"an unnumbered page\x1a")
    if closing:
        with open(os.path.join(d, "Endnews.ans"), "wb") as f:
            f.write(b"\x1b[10;10H\x1b[0;1;36mEnd of the news art\x1a")
        with open(os.path.join(d, "Endmivo.ans"), "wb") as f:
            f.write(b"\x1b[10;10H\x1b[0;1;35mGoodbye art\x1a")
    return d


def remove_dir(d):
    shutil.rmtree(d, ignore_errors=True)


# --- The running door ---

def door_args(first, *options):
    return [MIVONEWS, first] + list(options)


class Caller:
    """The caller's end of a link: exact reads with a deadline."""

    def __init__(self, fd):
        self.fd = fd

    def send(self, data):
        os.write(self.fd, data)

    def read_exactly(self, n, timeout=10.0):
        out = b""
        deadline = time.monotonic() + timeout
        while len(out) < n:
            left = deadline - time.monotonic()
            if left <= 0:
                break
            r, _, _ = select.select([self.fd], [], [], left)
            if not r:
                break
            try:
                chunk = os.read(self.fd, n - len(out))
            except OSError:
                break
            if not chunk:
                break
            out += chunk
        return out

    def read_to_eof(self, timeout=10.0):
        out = b""
        deadline = time.monotonic() + timeout
        while True:
            left = deadline - time.monotonic()
            if left <= 0:
                return out
            r, _, _ = select.select([self.fd], [], [], left)
            if not r:
                return out
            try:
                chunk = os.read(self.fd, 65536)
            except OSError:  # a pty's master gives EIO once the other side is gone
                return out
            if not chunk:
                return out
            out += chunk

    def nothing_waiting(self, seconds):
        r, _, _ = select.select([self.fd], [], [], seconds)
        return not r


def start_on_socket(first, *options, cwd=None, wrapper=()):
    """The door with its link on descriptor 3, one end of a socketpair
    (wrapper: a command that runs it, e.g. strace). Returns (process, caller
    socket)."""
    caller, door_end = socket.socketpair()
    fd = door_end.fileno()
    # The shell puts the door's end on descriptor 3 and execs the door.
    move = 'exec "$@"' if fd == 3 else 'exec "$@" 3<&"$fd" "$fd"<&-'
    argv = list(wrapper) + ["sh", "-c", 'fd=$1; shift; ' + move, "sh", str(fd),
            MIVONEWS, first, "--link=fd:3"] + list(options)
    proc = subprocess.Popen(argv, pass_fds=(fd,), cwd=cwd, stdin=subprocess.DEVNULL,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    door_end.close()
    return proc, caller


def finish(proc, timeout=10.0):
    """Exit code and stderr; the door is killed if it does not end in time."""
    try:
        _, err = proc.communicate(timeout=timeout)
    except subprocess.TimeoutExpired:
        proc.kill()
        _, err = proc.communicate()
        return None, err
    return proc.returncode, err


def cpu_ticks(pid):
    """utime + stime of a process, in clock ticks."""
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])


def ticks_per_second():
    return os.sysconf("SC_CLK_TCK")


def stop(proc):
    if proc.poll() is None:
        proc.send_signal(signal.SIGKILL)
        proc.wait()
