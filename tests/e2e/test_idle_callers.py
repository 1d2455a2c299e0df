"""Callers who stay silent or leave without a hang-up: --idle ends the
session with its line, output the caller does not take ends it the same way,
and the next caller on the line gets a fresh session (picocom on a socat pty
pair, in a tmux server of its own)."""
import os
import re
import shutil
import socket
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import door_dirs  # noqa: E402
import programs  # noqa: E402
from caller_model import DoorModel, door_line  # noqa: E402
from fixtures import E2ETestCase  # noqa: E402
from waiting import eventually  # noqa: E402

QUIET = ("--local=none", "--speaker=none")


def idle_line(seconds):
    return b"No key for %d seconds: goodbye." % seconds


class IdleTest(E2ETestCase):
    def test_no_key_ends_the_session_with_its_line(self):
        d = self.door_dir()
        door = self.door(d, "--idle=1", *QUIET, stderr_path=os.path.join(d, "stderr"))
        model = DoorModel(d, page_count=3)
        start = model.start()
        self.assertEqual(door.caller.read_exactly(len(start)), start)
        goodbye = door_line(idle_line(1))
        self.assertEqual(door.caller.read_exactly(len(goodbye), timeout=10), goodbye)
        self.assertEqual(door.wait(), 0)
        self.assertEqual(door.caller.read_to_eof(), b"")
        self.assertEqual(door.stderr().decode().strip(), idle_line(1).decode())

    def test_output_the_caller_does_not_take_ends_the_session(self):
        d = self.door_dir(page_size=4 * 1024 * 1024)
        door = self.door(d, "--idle=1", *QUIET, sndbuf=4096,
                         stderr_path=os.path.join(d, "stderr"))
        self.assertEqual(door.wait(timeout=20), 0)  # the caller never reads
        self.assertEqual(door.stderr().decode().strip(), idle_line(1).decode())

    def test_idle_zero_never_ends_it(self):
        d = self.door_dir()
        door = self.door(d, "--idle=0", *QUIET)
        start = DoorModel(d, page_count=3).start()
        self.assertEqual(door.caller.read_exactly(len(start)), start)
        self.assertTrue(door.caller.nothing_waiting(2.5))
        self.assertIsNone(door.poll())

    def test_a_bad_idle_is_a_bad_command_line(self):
        for value in ("", "x", "-1", "99999999"):
            with self.subTest(value=value):
                r = subprocess.run([programs.MIVONEWS, "DIR", "--idle=" + value], capture_output=True,
                                   timeout=30, stdin=subprocess.DEVNULL)
                self.assertEqual(r.returncode, 2)
                self.assertIn(b"--idle=" + value.encode(), r.stderr)


def stop(proc):
    if proc.poll() is None:
        proc.kill()
    proc.wait()


def finish(proc, timeout=10.0):
    """The exit code and standard error of a Popen'd program, killed if it
    does not end in time."""
    try:
        _, err = proc.communicate(timeout=timeout)
    except subprocess.TimeoutExpired:
        proc.kill()
        _, err = proc.communicate()
        return None, err
    return proc.returncode, err


# Long enough that the test's next key comes well within it on a loaded
# machine: only a caller who has left is ended.
IDLE = 5


class LineWithoutHangUp(unittest.TestCase):
    """A line with no hang-up signal: socat's pty pair, the door on one end,
    a caller's program on the other (the modem end); each caller in a tmux
    server of its own."""

    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="mivo_idle_")
        self.addCleanup(shutil.rmtree, self.tmp, True)
        self.line = os.path.join(self.tmp, "line")
        self.modem = os.path.join(self.tmp, "modem")
        self.socat = subprocess.Popen(
            ["socat", "pty,raw,echo=0,link=" + self.line, "pty,raw,echo=0,link=" + self.modem],
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(stop, self.socat)
        deadline = time.monotonic() + 10
        while not (os.path.exists(self.line) and os.path.exists(self.modem)):
            self.assertLess(time.monotonic(), deadline, "socat made no pty pair")
            time.sleep(0.02)
        os.mkdir(os.path.join(self.tmp, "door"))
        self.door_dir = door_dirs.fill_door_dir(os.path.join(self.tmp, "door"))

    def tmux(self, *args):
        return subprocess.run(["tmux", "-L", self.server, "-f", "/dev/null"] + list(args),
                              capture_output=True, text=True, timeout=20)

    def start_caller(self, n, argv):
        """argv in a tmux server of its own."""
        self.server = "mivo-idle-%d-%d" % (os.getpid(), n)
        self.addCleanup(self.tmux, "kill-server")
        env = dict(os.environ, LANG="C.UTF-8", LC_ALL="C.UTF-8", TERM="xterm-256color")
        env.pop("TMUX", None)
        subprocess.run(["tmux", "-L", self.server, "-f", "/dev/null", "new-session", "-d",
                        "-x", "80", "-y", "25"] + argv, env=env, check=True, timeout=20)

    def screen(self):
        return self.tmux("capture-pane", "-p", "-t", "0").stdout

    def wait_screen(self, needle):
        eventually(lambda: needle in self.screen(), repr(needle),
                   describe=lambda: "caller's screen:\n" + self.screen())

    def wait_menu(self, page, highlighted):
        """The caller's screen shows page's status and the highlight (cyan on
        blue) on the label highlighted of the menu bar, row 23."""
        def shown():
            # One capture for both, so they are of the same moment.
            coloured = self.tmux("capture-pane", "-e", "-p", "-t", "0").stdout
            return (page in re.sub("\x1b\\[[0-9;]*m", "", coloured)
                    and "\x1b[36m\x1b[44m %s " % highlighted in coloured.split("\n")[22])

        eventually(shown, "%s with %s highlighted" % (page, highlighted),
                   describe=lambda: "caller's screen:\n" + self.screen())

    def assert_ended_by_idle(self, door):
        rc, err = finish(door, timeout=IDLE + 15)
        self.assertEqual(rc, 0, err)
        self.assertIn(idle_line(IDLE), err)

    def door(self, *options):
        return subprocess.Popen([programs.MIVONEWS, self.door_dir, "--link=serial:" + self.line,
                                 "--idle=%d" % IDLE] + list(QUIET) + list(options),
                                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                stderr=subprocess.PIPE)


@unittest.skipUnless(shutil.which("socat") and shutil.which("picocom"), "needs socat and picocom")
class CallerLeavesTest(LineWithoutHangUp):
    """picocom on the modem end."""

    def caller(self, n):
        """The caller is through once picocom has set the line up: it
        discards what the line held before (a flush on open), so a door
        started earlier would lose its first screen."""
        self.start_caller(n, ["picocom", "--noreset", "-b", "38400", self.modem])
        self.wait_screen("Terminal ready")

    def test_a_caller_who_leaves_is_ended_by_idle_and_the_next_gets_a_fresh_session(self):
        self.caller(1)
        first = self.door()
        self.addCleanup(stop, first)
        self.wait_menu("Page (1) of (3)", "Next")
        self.tmux("send-keys", "-t", "0", "C")
        self.wait_menu("Page (1) of (3)", "Prev")
        # The caller leaves: picocom quits, the line gives no hang-up.
        self.tmux("send-keys", "-t", "0", "C-a", "C-x")
        self.assert_ended_by_idle(first)
        self.tmux("kill-server")

        # The next caller on the same line: page 1 with Next highlighted, and
        # their first Enter goes to page 2.
        self.caller(2)
        second = self.door()
        self.addCleanup(stop, second)
        self.wait_menu("Page (1) of (3)", "Next")
        self.tmux("send-keys", "-t", "0", "Enter")
        self.wait_screen("Page (2) of (3)")
        self.assert_ended_by_idle(second)


def free_port():
    """A loopback port that was free a moment ago."""
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def listening_on(port):
    """The inodes of the TCP sockets listening on 127.0.0.1:port."""
    local = "0100007F:%04X" % port
    with open("/proc/net/tcp") as f:
        rows = [line.split() for line in f.readlines()[1:]]
    return {r[9] for r in rows if r[1] == local and r[3] == "0A"}


def open_files(pid):
    """What the process's descriptors lead to (paths, socket:[inode])."""
    d = "/proc/%d/fd" % pid
    found = set()
    for name in os.listdir(d):
        try:
            found.add(os.readlink(os.path.join(d, name)))
        except OSError:
            pass  # closed meanwhile
    return found


@unittest.skipUnless(shutil.which("socat") and shutil.which("ser2net") and shutil.which("telnet"),
                     "needs socat, ser2net and telnet")
class Ser2netCallerLeavesTest(LineWithoutHangUp):
    """ser2net shares the modem end on a loopback port in telnet mode; the
    stock telnet client is the caller."""

    def setUp(self):
        super().setUp()
        self.modem_device = os.path.realpath(self.modem)
        self.ser2net, self.port = self.start_ser2net()

    def start_ser2net(self):
        # ser2net cannot take port 0: a free port, and another if it was
        # taken before ser2net bound it.
        conf = os.path.join(self.tmp, "ser2net.yaml")
        for attempt in range(20):
            port = free_port()
            with open(conf, "w") as f:
                f.write("connection: &line\n"
                        "  accepter: telnet,tcp,127.0.0.1,%d\n"
                        "  connector: serialdev,%s,38400n81,local\n"
                        "  options:\n"
                        "    mdns: false\n" % (port, self.modem))
            out = os.path.join(self.tmp, "ser2net-%d.out" % attempt)
            with open(out, "wb") as log:
                proc = subprocess.Popen(["ser2net", "-d", "-u", "-c", conf,
                                         "-P", os.path.join(self.tmp, "ser2net.pid")],
                                        stdin=subprocess.DEVNULL, stdout=log,
                                        stderr=subprocess.STDOUT)

            def state():
                with open(out, "rb") as f:
                    if b"Unable to startup network port" in f.read():
                        return "taken"
                if proc.poll() is not None:
                    return "ended"
                held = open_files(proc.pid)
                return any("socket:[%s]" % i in held for i in listening_on(port))

            result = eventually(state, "ser2net listening on port %d" % port)
            if result is True:
                self.addCleanup(stop, proc)
                return proc, port
            stop(proc)  # it ignores SIGTERM while it has nothing to serve
            with open(out, "rb") as f:
                self.assertEqual(result, "taken", f.read())
        self.fail("no free port for ser2net")

    def caller(self, n):
        """The caller is through once ser2net holds the modem end open."""
        self.start_caller(n, ["telnet", "127.0.0.1", str(self.port)])
        eventually(lambda: self.modem_device in open_files(self.ser2net.pid),
                   "ser2net opening the line for caller %d" % n)

    def test_a_caller_who_leaves_is_ended_by_idle_and_the_next_gets_a_fresh_session(self):
        self.caller(1)
        first = self.door()
        self.addCleanup(stop, first)
        self.wait_menu("Page (1) of (3)", "Next")
        # No Enter: ser2net has put the client in character mode.
        self.tmux("send-keys", "-t", "0", "C")
        self.wait_menu("Page (1) of (3)", "Prev")
        # The caller leaves with the client; the line gives no hang-up.
        self.tmux("kill-server")
        self.assert_ended_by_idle(first)
        eventually(lambda: self.modem_device not in open_files(self.ser2net.pid),
                   "ser2net closing the line")

        self.caller(2)
        second = self.door()
        self.addCleanup(stop, second)
        self.wait_menu("Page (1) of (3)", "Next")
        self.tmux("send-keys", "-t", "0", "Enter")
        self.wait_screen("Page (2) of (3)")
        self.assert_ended_by_idle(second)


if __name__ == "__main__":
    unittest.main()
