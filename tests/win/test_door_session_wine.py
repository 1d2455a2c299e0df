"""The Windows door under wine on a caller's link. Started as a Windows BBS
starts it, the caller's TCP socket handed over in DOOR32.SYS by
tests/win/launcher.cpp: a whole session gives the caller the bytes the caller
model expects and the same bytes the POSIX door gives for the same pages and
keys; a caller's hang-up ends the door with exit code 1. On pipes
(--link=stdio): the same session, and the end of the input is a hang-up. On
--link=tcp: the door connects to a BBS's port that the test listens on: the
same session, raw; a port nobody listens on is one line and exit code 1."""
import os
import re
import socket
import subprocess
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))
sys.path.insert(0, HERE)
import caller_model as m  # noqa: E402
import test_door_session  # noqa: E402
from door_process import Caller  # noqa: E402
from fixtures import E2ETestCase  # noqa: E402
from wine_util import (DOOR_EXE, EXPECT_S, HAVE_WINDOWS_DOOR, LAUNCHER, POSIX_DOOR,  # noqa: E402
                       QUIET, WINE, stop, windows_path)

FAREWELL = b"\x1b[0m"
WALK = test_door_session.DoorSessionTest.WALK


def door32(handle):
    return (b"2\r\n" + str(handle).encode() + b"\r\n38400\r\nTEST BBS\r\n1\r\nJane Caller\r\n"
            b"JANE\r\n10\r\n60\r\n1\r\n1\r\n")


class RecordingCaller(Caller):
    """A Caller that keeps every byte it has read."""

    def __init__(self, fd):
        super().__init__(fd)
        self.received = b""

    def read_exactly(self, n, timeout=10.0):
        got = super().read_exactly(n, timeout)
        self.received += got
        return got


@unittest.skipUnless(HAVE_WINDOWS_DOOR and os.path.isfile(LAUNCHER),
                     "the Windows build (MIVO_WIN_BUILD_DIR) or wine is not there")
class Door32UnderWineTest(E2ETestCase):
    EXPECT_S = EXPECT_S

    def start_windows(self, door_dir):
        """The launcher and the door under wine; the caller connected."""
        node = self.temp_dir("mivo-node-")
        proc = subprocess.Popen([WINE, LAUNCHER, windows_path(node), DOOR_EXE,
                                 windows_path(door_dir)] + QUIET,
                                stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE)
        self.addCleanup(stop, proc)
        line = proc.stdout.readline().decode()
        port = re.match(r"listening on 127\.0\.0\.1:(\d+)\r?\n$", line)
        self.assertIsNotNone(port, line + proc.stderr.read().decode() if not line else line)
        sock = socket.create_connection(("127.0.0.1", int(port.group(1))))
        self.addCleanup(sock.close)
        return proc, sock, RecordingCaller(sock.fileno())

    def start_posix(self, door_dir):
        """The POSIX door on a socket handed over the same way."""
        node = self.temp_dir("mivo-node-")
        caller_sock, bbs_end = socket.socketpair()
        self.addCleanup(caller_sock.close)
        with open(os.path.join(node, "DOOR32.SYS"), "wb") as f:
            f.write(door32(bbs_end.fileno()))
        proc = subprocess.Popen([POSIX_DOOR, door_dir, "--dropfile=" + node] + QUIET,
                                pass_fds=(bbs_end.fileno(),), stdin=subprocess.DEVNULL,
                                stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        bbs_end.close()
        self.addCleanup(stop, proc)
        return proc, caller_sock, RecordingCaller(caller_sock.fileno())

    def play_walk(self, caller, door_dir):
        # The BBS has negotiated telnet: the door answers, but offers nothing.
        model = m.DoorModel(door_dir, page_count=3)
        self.expect(caller, model.start(), "start-up")
        self.keys_bring(caller, model, WALK)
        self.assertTrue(model.ended)
        self.assertEqual(caller.read_exactly(len(FAREWELL), self.EXPECT_S), FAREWELL)

    def test_a_whole_session_gives_the_caller_the_posix_doors_bytes(self):
        d = self.door_dir(config=False)
        proc, _, caller = self.start_windows(d)
        self.play_walk(caller, d)
        self.assertEqual(proc.wait(timeout=self.EXPECT_S), 0, proc.stderr.read())
        windows_bytes = caller.received

        if not os.path.isfile(POSIX_DOOR):
            self.skipTest("no POSIX build (MIVO_POSIX_BUILD_DIR) to compare with")
        proc, _, caller = self.start_posix(d)
        self.play_walk(caller, d)
        self.assertEqual(proc.wait(timeout=self.EXPECT_S), 0, proc.stderr.read())
        self.assertEqual(windows_bytes, caller.received)

    def test_a_caller_who_hangs_up_ends_the_door_with_exit_code_1(self):
        d = self.door_dir(config=False)
        proc, sock, caller = self.start_windows(d)
        start = m.DoorModel(d, page_count=3).start()
        self.expect(caller, start, "start-up")  # the door now waits for a key
        sock.close()
        self.assertEqual(proc.wait(timeout=self.EXPECT_S), 1)
        self.assertEqual(proc.stderr.read(), b"Caller hung up\n")


@unittest.skipUnless(HAVE_WINDOWS_DOOR, "the Windows build (MIVO_WIN_BUILD_DIR) or wine is not there")
class StdioUnderWineTest(E2ETestCase):
    EXPECT_S = EXPECT_S

    def start(self, door_dir):
        proc = subprocess.Popen([WINE, DOOR_EXE, windows_path(door_dir), "--link=stdio",
                                 "--speaker=none"], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE)
        self.addCleanup(stop, proc)
        self.addCleanup(proc.stdin.close)
        return proc, Caller(proc.stdout.fileno())

    def test_a_session_on_pipes(self):
        d = self.door_dir()
        proc, caller = self.start(d)
        model = m.DoorModel(d, page_count=3)
        self.expect(caller, model.start(), "start-up")
        for i, name in enumerate(WALK):
            proc.stdin.write(m.KEY_BYTES[name])
            proc.stdin.flush()
            self.expect(caller, model.key(name), "key %d (%s)" % (i, name))
        self.assertTrue(model.ended)
        self.assertEqual(proc.wait(timeout=self.EXPECT_S), 0, proc.stderr.read())

    def test_the_end_of_the_input_is_a_hang_up(self):
        d = self.door_dir()
        proc, caller = self.start(d)
        self.expect(caller, m.DoorModel(d, page_count=3).start(), "start-up")
        proc.stdin.close()
        self.assertEqual(proc.wait(timeout=self.EXPECT_S), 1)
        self.assertEqual(proc.stderr.read(), b"Caller hung up\n")


@unittest.skipUnless(HAVE_WINDOWS_DOOR, "the Windows build (MIVO_WIN_BUILD_DIR) or wine is not there")
class TcpUnderWineTest(E2ETestCase):
    EXPECT_S = EXPECT_S

    def run_door(self, door_dir, port):
        proc = subprocess.Popen([WINE, DOOR_EXE, windows_path(door_dir),
                                 "--link=tcp:127.0.0.1:%d" % port] + QUIET,
                                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                stderr=subprocess.PIPE)
        self.addCleanup(stop, proc)
        return proc

    def test_a_session_on_the_bbs_port_it_connects_to(self):
        d = self.door_dir()
        server = socket.socket()
        self.addCleanup(server.close)
        server.bind(("127.0.0.1", 0))
        server.listen(1)
        proc = self.run_door(d, server.getsockname()[1])
        server.settimeout(self.EXPECT_S)
        sock, _ = server.accept()
        self.addCleanup(sock.close)
        caller = Caller(sock.fileno())
        model = m.DoorModel(d, page_count=3)
        self.expect(caller, model.start(), "start-up")  # raw: no offers
        self.keys_bring(caller, model, WALK)
        self.assertTrue(model.ended)
        self.assertEqual(proc.wait(timeout=self.EXPECT_S), 0, proc.stderr.read())
        self.assertEqual(caller.read_to_eof(timeout=self.EXPECT_S), b"")

    def test_a_port_nobody_listens_on(self):
        d = self.door_dir(config=False)
        probe = socket.socket()
        probe.bind(("127.0.0.1", 0))
        port = probe.getsockname()[1]
        probe.close()  # bound once, never listened on: refused
        proc = self.run_door(d, port)
        self.assertEqual(proc.wait(timeout=self.EXPECT_S), 1)
        lines = proc.stderr.read().decode().splitlines()
        self.assertEqual(len(lines), 1, lines)
        self.assertIn("--link=tcp:127.0.0.1:%d: cannot connect" % port, lines[0])


if __name__ == "__main__":
    unittest.main()
