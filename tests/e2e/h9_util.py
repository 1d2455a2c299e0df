"""Helpers for the load, fault and valgrind tests: doors started cheaply with
posix_spawn (link on descriptor 3, a small send buffer so a long page keeps
the door waiting on the caller), reaped with their resource usage, and
looked for among the running processes."""
import os
import resource
import select
import signal
import socket
import time
import unittest

import h7_util as u

DEVNULL = "/dev/null"


def raise_open_file_limit(wanted):
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    if hard != resource.RLIM_INFINITY:
        wanted = min(wanted, hard)
    if soft == resource.RLIM_INFINITY or soft >= wanted:
        return soft
    resource.setrlimit(resource.RLIMIT_NOFILE, (wanted, hard))
    return wanted


class Door:
    """One door process on a socketpair. sndbuf: the door end's send buffer
    in bytes (the kernel doubles it), so the door blocks on a slow caller."""

    def __init__(self, first, *options, cwd=None, wrapper=(), sndbuf=None, stderr_path=None,
                 env=None):
        self.sock, door_end = socket.socketpair()
        if sndbuf:
            door_end.setsockopt(socket.SOL_SOCKET, socket.SO_SNDBUF, sndbuf)
        fd = door_end.fileno()
        if fd == 3:  # dup2 onto itself would keep close-on-exec set
            moved = os.dup(fd)
            door_end.close()
            door_end = socket.socket(fileno=moved)
            fd = moved
        actions = [(os.POSIX_SPAWN_OPEN, 0, DEVNULL, os.O_RDONLY, 0),
                   (os.POSIX_SPAWN_OPEN, 1, DEVNULL, os.O_WRONLY, 0),
                   (os.POSIX_SPAWN_OPEN, 2, stderr_path or DEVNULL,
                    os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600),
                   (os.POSIX_SPAWN_DUP2, fd, 3)]
        argv = list(wrapper) + [u.MIVONEWS, first, "--link=fd:3"] + list(options)
        self.stderr_path = stderr_path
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
        door_end.close()
        self.status = None
        self.rusage = None
        self.caller = u.Caller(self.sock.fileno())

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
        if self.sock.fileno() >= 0:
            self.sock.close()

    def stderr(self):
        if not self.stderr_path:
            return b""
        with open(self.stderr_path, "rb") as f:
            return f.read()

    def cpu_seconds(self):
        return self.rusage.ru_utime + self.rusage.ru_stime

    def close(self):
        self.kill()
        self.hang_up()


class DoorCase(unittest.TestCase):
    """Doors and door directories that a test made, closed and removed after it."""
    def setUp(self):
        self.dirs = []
        self.doors = []

    def tearDown(self):
        for door in self.doors:
            door.close()
        for d in self.dirs:
            u.remove_dir(d)


def _which(name):
    for d in os.environ.get("PATH", "").split(os.pathsep):
        p = os.path.join(d, name)
        if os.access(p, os.X_OK):
            return p
    return name


def private_kib(pid):
    """Private_Clean + Private_Dirty of a running process, in KiB."""
    total = 0
    with open("/proc/%d/smaps_rollup" % pid) as f:
        for line in f:
            if line.startswith(("Private_Clean:", "Private_Dirty:")):
                total += int(line.split()[1])
    return total


def processes_mentioning(text):
    """Pids of the running (not yet reaped zombies excluded) processes whose
    command line contains text."""
    found = []
    needle = text.encode()
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/cmdline" % entry, "rb") as f:
                cmdline = f.read()
            with open("/proc/%s/stat" % entry) as f:
                state = f.read().rsplit(")", 1)[1].split()[0]
        except OSError:
            continue
        if needle in cmdline and state != "Z":
            found.append(int(entry))
    return found


def read_until(caller, marker, timeout=10.0, limit=64 << 20):
    """Reads until marker has arrived; gives what was read (marker included
    and whatever came in the same read)."""
    out = b""
    deadline = time.monotonic() + timeout
    while marker not in out and len(out) < limit:
        left = deadline - time.monotonic()
        if left <= 0:
            break
        r, _, _ = select.select([caller.fd], [], [], left)
        if not r:
            break
        try:
            chunk = os.read(caller.fd, 65536)
        except OSError:
            break
        if not chunk:
            break
        out += chunk
    return out


def first_difference(got, expected):
    n = min(len(got), len(expected))
    i = next((k for k in range(n) if got[k] != expected[k]), n)
    return "at byte %d of %d (got %d): got %r, expected %r" % (
        i, len(expected), len(got), got[max(0, i - 20):i + 40], expected[max(0, i - 20):i + 40])
