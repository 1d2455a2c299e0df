"""The running door: started cheaply with posix_spawn on a caller's link
(one end of a socketpair as descriptor 3, or as standard input and output),
the caller's end read with deadlines, the door reaped with its resource
usage."""
import os
import select
import signal
import socket
import tempfile
import time
import tty

import programs

DEVNULL = "/dev/null"


class Caller:
    """The caller's end of a link (a socket, or a pty's master): reads with a
    deadline."""

    def __init__(self, fd):
        self.fd = fd

    def send(self, data):
        os.write(self.fd, data)

    def _read(self, enough, chunk_size, timeout):
        """Reads until enough(bytes so far), end of file or the deadline."""
        out = b""
        deadline = time.monotonic() + timeout
        while not enough(out):
            left = deadline - time.monotonic()
            if left <= 0:
                break
            r, _, _ = select.select([self.fd], [], [], left)
            if not r:
                break
            try:
                chunk = os.read(self.fd, chunk_size(out))
            except OSError:  # a pty's master gives EIO once the other side is gone
                break
            if not chunk:
                break
            out += chunk
        return out

    def read_exactly(self, n, timeout=10.0):
        """n bytes, or fewer if the link ends or the time runs out first."""
        return self._read(lambda out: len(out) >= n, lambda out: n - len(out), timeout)

    def read_to_eof(self, timeout=10.0):
        """Everything up to end of file, or until nothing came for timeout."""
        return self._read(lambda out: False, lambda out: 65536, timeout)

    def read_until(self, marker, timeout=10.0, limit=64 << 20):
        """Reads until marker has arrived: what was read, the marker included
        and whatever came in the same read."""
        return self.read_until_enough(lambda out: marker in out or len(out) >= limit, timeout)

    def read_until_enough(self, enough, timeout=10.0):
        """Reads until enough(bytes so far) holds: what was read, with
        whatever came in the same read."""
        return self._read(enough, lambda out: 65536, timeout)

    def nothing_waiting(self, seconds):
        r, _, _ = select.select([self.fd], [], [], seconds)
        return not r


class Door:
    """One door process, mivonews FIRST with the link option and options.
    link: "fd" (one end of a socketpair as descriptor 3, --link=fd:3),
    "stdio" (that end as standard input and output, --link=stdio), or None
    (the options name the link; standard input is /dev/null). sndbuf: the
    door end's send buffer in bytes (the kernel doubles it), so the door
    blocks on a slow caller. wrapper: a command that runs the door (valgrind).
    program: another program in the door's place, started the same way
    (first None: without a first word).
    Standard error goes to stderr_path, or to a file of the door's own."""

    def __init__(self, first, *options, link="fd", cwd=None, wrapper=(), sndbuf=None,
                 stderr_path=None, env=None, program=None):
        # Standard error first: no later action can then overwrite its source.
        self.stderr_path = stderr_path
        self._stderr_file = None
        if stderr_path:
            actions = [(os.POSIX_SPAWN_OPEN, 2, stderr_path,
                        os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600)]
        else:
            self._stderr_file = tempfile.TemporaryFile()
            actions = [(os.POSIX_SPAWN_DUP2, self._stderr_file.fileno(), 2)]
        link_option = []
        self.sock = None
        door_end = None
        if link is not None:
            self.sock, door_end = socket.socketpair()
            if sndbuf:
                door_end.setsockopt(socket.SOL_SOCKET, socket.SO_SNDBUF, sndbuf)
            targets = (3,) if link == "fd" else (0, 1)
            if door_end.fileno() in targets:  # dup2 onto itself would keep close-on-exec set
                moved = socket.socket(fileno=os.dup(door_end.fileno()))
                door_end.close()
                door_end = moved
            actions += [(os.POSIX_SPAWN_DUP2, door_end.fileno(), fd) for fd in targets]
            link_option = ["--link=fd:3" if link == "fd" else "--link=stdio"]
        if link != "stdio":
            actions += [(os.POSIX_SPAWN_OPEN, 0, DEVNULL, os.O_RDONLY, 0),
                        (os.POSIX_SPAWN_OPEN, 1, DEVNULL, os.O_WRONLY, 0)]
        argv = (list(wrapper) + [program or programs.MIVONEWS]
                + ([first] if first is not None else []) + link_option + list(options))
        old_cwd = None
        if cwd:  # posix_spawn has no cwd action in this Python
            old_cwd = os.getcwd()
            os.chdir(cwd)
        try:
            self.pid = os.posix_spawn(argv[0] if os.path.isabs(argv[0]) else _which(argv[0]),
                                      argv, env if env is not None else os.environ,
                                      file_actions=actions)
        finally:
            if old_cwd:
                os.chdir(old_cwd)
            if door_end is not None:
                door_end.close()
        self.status = None
        self.rusage = None
        self.caller = Caller(self.sock.fileno()) if self.sock else None

    def poll(self):
        """The exit code once the door has ended (and is reaped), else None."""
        if self.status is None:
            pid, status, rusage = os.wait4(self.pid, os.WNOHANG)
            if pid == self.pid:
                self.status = os.waitstatus_to_exitcode(status)
                self.rusage = rusage
        return self.status

    def wait(self, timeout=10.0):
        """Exit code (negative: killed by that signal); None if it had to be
        killed after the timeout."""
        deadline = time.monotonic() + timeout
        while self.poll() is None:
            if time.monotonic() > deadline:
                self.kill()
                return None
            time.sleep(0.005)
        return self.status

    def kill(self):
        if self.status is None:
            try:
                os.kill(self.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            _, status, rusage = os.wait4(self.pid, 0)
            self.status = os.waitstatus_to_exitcode(status)
            self.rusage = rusage

    def signal(self, sig):
        os.kill(self.pid, sig)

    def hang_up(self):
        if self.sock is not None and self.sock.fileno() >= 0:
            self.sock.close()

    def stderr(self):
        if self._stderr_file is not None:
            self._stderr_file.seek(0)
            return self._stderr_file.read()
        with open(self.stderr_path, "rb") as f:
            return f.read()

    def cpu_seconds(self):
        return self.rusage.ru_utime + self.rusage.ru_stime

    def close(self):
        self.kill()
        self.hang_up()
        if self._stderr_file is not None:
            self._stderr_file.close()


class PtyDoor(Door):
    """A program that a BBS runs on a pty, as ENiGMA's node-pty and
    Synchronet run a native door: a session of its own whose controlling
    terminal is the pty's slave, on standard input, output and error alike.
    The caller's end is the master. raw: the slave made raw first
    (Synchronet's binary mode); else the pty's defaults, as node-pty leaves
    them."""

    def __init__(self, argv, raw=False, env=None):
        master, slave = os.openpty()
        if raw:
            tty.setraw(slave)
        actions = [(os.POSIX_SPAWN_OPEN, 0, os.ttyname(slave), os.O_RDWR, 0),
                   (os.POSIX_SPAWN_DUP2, 0, 1), (os.POSIX_SPAWN_DUP2, 0, 2)]
        try:
            self.pid = os.posix_spawn(argv[0], argv, env if env is not None else os.environ,
                                      file_actions=actions, setsid=True)
        finally:
            os.close(slave)
        self.master = master
        self.sock = None
        self._stderr_file = None
        self.stderr_path = None
        self.status = None
        self.rusage = None
        self.caller = Caller(master)

    def stderr(self):
        return b"(standard error is the pty)"

    def hang_up(self):
        if self.master is not None:
            os.close(self.master)
            self.master = None


def _which(name):
    for d in os.environ.get("PATH", "").split(os.pathsep):
        p = os.path.join(d, name)
        if os.access(p, os.X_OK):
            return p
    return name


def first_difference(got, expected):
    n = min(len(got), len(expected))
    i = next((k for k in range(n) if got[k] != expected[k]), n)
    return "at byte %d of %d (got %d): got %r, expected %r" % (
        i, len(expected), len(got), got[max(0, i - 20):i + 40], expected[max(0, i - 20):i + 40])
