"""Telnet callers: the door on --listen with a stock telnet client in tmux
(character mode, 0xFF bytes intact, the client quitting), and with a minimal
telnet reader on a socket for the exact bytes of a whole session; the
--listen address rules."""
import os
import re
import shutil
import socket
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import programs  # noqa: E402
import telnet_util as t  # noqa: E402
from caller_model import KEY_BYTES, DoorModel  # noqa: E402
from door_process import Caller, first_difference  # noqa: E402
from fixtures import E2ETestCase  # noqa: E402
from tmux_pane import have_tmux  # noqa: E402
from waiting import eventually  # noqa: E402

# Bytes a caller's telnet would eat or obey if the door did not double FF.
FF_PAGE = b"A\xff\x1b[1;31mB\xff\xfb\x01C\xff\xff\r\n"


def door_dir_with_ff_page(case):
    d = case.door_dir(pages=(1, 2))
    with open(os.path.join(d, "MVO1.Ans"), "wb") as f:
        f.write(FF_PAGE + b"lone\rCR\r\n\x1a")
    return d


class ListenSocketTest(E2ETestCase):
    def setUp(self):
        self.dir = door_dir_with_ff_page(self)

    def start(self, host="127.0.0.1"):
        return t.start_listening(self, self.dir, "--local=none", "--speaker=none", host=host)

    def test_the_whole_session_as_on_a_raw_link(self):
        door, _, port = self.start()
        _, caller = t.connect(self, "127.0.0.1", port)
        model = DoorModel(self.dir, page_count=2)
        expected = model.start()

        def data_reaches(n):
            return lambda wire: len(t.telnet_data(wire)) >= n

        wire = caller.read_until_enough(data_reaches(len(expected)))
        self.assertTrue(wire.startswith(t.OFFERS), wire[:40])
        # No answer yet: binary is not in force, so the lone CR went as CR NUL.
        self.assertIn(b"A\xff\xff\x1b[1;31mB\xff\xff\xfb\x01C\xff\xff\xff\xff\r\n"
                      b"lone\r\x00CR\r\n", wire)
        for key in ["C", "D", "ENTER", "C", "C", "ENTER"]:
            # Each key wrapped in commands the door must answer or drop.
            caller.send(b"\xff\xfd\x18\xff\xfa\x18\x00xterm\xff\xf0" + KEY_BYTES[key]
                        + (b"\x00" if key == "ENTER" else b"") + b"\xff\xf1")
            expected += model.key(key)
            wire += caller.read_until_enough(lambda w: data_reaches(len(expected))(wire + w))
        self.assertEqual(t.telnet_data(wire), expected)
        code, err = t.finish(door)
        self.assertEqual(code, 0, err)
        # Each DO TTYPE was refused once, and nothing else was answered.
        self.assertEqual(wire.count(b"\xff\xfc\x18"), 6)

    def test_telnet_off_wins_over_listen(self):
        door, _, port = t.start_listening(self, self.dir, "--local=none", "--speaker=none",
                                          "--telnet=off")
        sock, caller = t.connect(self, "127.0.0.1", port)
        wire = caller.read_until(b"Page (1) of (2)")
        # Raw: no offers first, each FF once, a lone CR as it is.
        self.assertTrue(wire.startswith(b"\x1b[2J" + FF_PAGE + b"lone\rCR\r\n"), wire[:40])
        sock.close()
        self.assertEqual(t.finish(door)[0], 1)

    def test_ipv6_loopback(self):
        if not socket.has_ipv6:
            self.skipTest("no IPv6")
        try:
            probe = socket.socket(socket.AF_INET6)
            probe.bind(("::1", 0))
            probe.close()
        except OSError:
            self.skipTest("no IPv6 loopback")
        door, line, _ = self.start(host="[::1]")
        self.assertRegex(line, r"^listening on \[::1\]:\d+\n$")
        port = int(line.rsplit(":", 1)[1])
        sock, caller = t.connect(self, "::1", port)
        wire = caller.read_until(b"Page (1) of (2)")
        self.assertTrue(wire.startswith(t.OFFERS))
        sock.close()
        code, err = t.finish(door)
        self.assertEqual(code, 1)
        self.assertIn(b"Caller hung up", err)

    def test_a_port_that_cannot_be_bound(self):
        taken = socket.socket()
        taken.bind(("127.0.0.1", 0))
        taken.listen(1)
        self.addCleanup(taken.close)
        port = taken.getsockname()[1]
        result = subprocess.run([programs.MIVONEWS, self.dir, "--listen=%d" % port, "--local=none"],
                                stdin=subprocess.DEVNULL, capture_output=True, timeout=10)
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stdout, b"")
        lines = result.stderr.decode().splitlines()
        self.assertEqual(len(lines), 1, lines)
        self.assertIn("127.0.0.1:%d" % port, lines[0])

    def test_usage_errors(self):
        for options in (["--listen=127.0.0.1:0", "--link=stdio"], ["--link=fd:3", "--listen=0"],
                        ["--listen="], ["--listen=host:"], ["--listen=70000"],
                        ["--listen=[::1]0"], ["--listen=1:x"]):
            with self.subTest(options=options):
                result = subprocess.run([programs.MIVONEWS, self.dir] + options,
                                        stdin=subprocess.DEVNULL, capture_output=True,
                                        timeout=10)
                self.assertEqual(result.returncode, 2)
                self.assertEqual(len(result.stderr.decode().splitlines()), 1)
                self.assertNotIn(b"listening", result.stderr)


class TcpLinkTest(E2ETestCase):
    """--link=tcp:: the door connects to a BBS's port, here one the test
    listens on (port 0); raw unless --telnet; a port nobody listens on."""

    def setUp(self):
        self.dir = door_dir_with_ff_page(self)

    def bbs_port(self, family=socket.AF_INET, host="127.0.0.1"):
        server = socket.socket(family)
        self.addCleanup(server.close)
        server.bind((host, 0))
        server.listen(1)
        server.settimeout(10)
        return server

    def connect_door(self, server, address, *options):
        door = self.door(self.dir, "--link=tcp:" + address, "--local=none", "--speaker=none",
                         *options, link=None)
        self.sock, _ = server.accept()
        self.addCleanup(self.sock.close)
        return door, Caller(self.sock.fileno())

    def test_the_whole_session_raw_and_in_telnet(self):
        for options, first in (((), b""), (("--telnet",), t.OFFERS)):
            with self.subTest(options=options):
                server = self.bbs_port()
                door, caller = self.connect_door(
                    server, "127.0.0.1:%d" % server.getsockname()[1], *options)
                model = DoorModel(self.dir, page_count=2)
                expected = model.start()
                for key in ["C", "D", "ENTER", "C", "C", "ENTER"]:
                    caller.send(KEY_BYTES[key])
                    expected += model.key(key)
                wire = caller.read_to_eof()
                self.assertTrue(wire.startswith(first), wire[:20])
                got = t.telnet_data(wire) if first else wire
                # Raw, each FF goes once; its own socket, closed, with nothing after.
                self.assertEqual(got, expected, first_difference(got, expected))
                self.assertEqual(door.wait(), 0, door.stderr())

    def test_ipv6_loopback(self):
        if not socket.has_ipv6:
            self.skipTest("no IPv6")
        try:
            server = self.bbs_port(socket.AF_INET6, "::1")
        except OSError:
            self.skipTest("no IPv6 loopback")
        door, caller = self.connect_door(server, "[::1]:%d" % server.getsockname()[1])
        self.assertIn(b"Page (1) of (2)", caller.read_until(b"Page (1) of (2)"))
        self.sock.close()  # the BBS's caller hangs up
        self.assertEqual(door.wait(), 1)
        self.assertEqual(door.stderr(), b"Caller hung up\n")

    def test_a_port_nobody_listens_on(self):
        probe = socket.socket()
        probe.bind(("127.0.0.1", 0))
        port = probe.getsockname()[1]
        probe.close()  # bound once and let go: nothing listens there
        result = subprocess.run([programs.MIVONEWS, self.dir, "--link=tcp:%d" % port,
                                 "--local=none"], stdin=subprocess.DEVNULL,
                                capture_output=True, timeout=10)
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stdout, b"")
        self.assertEqual(result.stderr.decode(),
                         "--link=tcp:127.0.0.1:%d: cannot connect (Connection refused)\n" % port)


class StockTelnetClientChecks:
    """The stock telnet client in tmux as the caller, on the door that
    start_door gives: (door, listening line, port)."""

    FAREWELL = b""  # what the door sends last, after the session's bytes
    BBS_FIRST = b""  # what the BBS sends before the door starts

    CALLER = None  # the session's log line names this node and caller: b'node 3 "Jan Smit"'

    def check_link_bytes(self):
        """What the door sent on its link, checked once it has ended."""

    def check_log(self, how):
        if self.CALLER is None:
            return
        logged = re.findall(rb"\S+ (node .*)\n", self.read_file(self.log))
        self.assertEqual(logged, [self.CALLER + b" " + how])

    def door_end(self):
        """The door's exit code and what it wrote to standard error."""
        return t.finish(self.door)

    def setUp(self):
        self.dir = door_dir_with_ff_page(self)
        self.log = os.path.join(self.temp_dir(), "doors.log")
        self.door, _, port = self.start_door(self.dir, "--local=none", "--speaker=none",
                                             "--log=" + self.log)
        self.pane = t.telnet_client(self, port)

    def highlighted(self):
        """The label shown in the highlight's colours (cyan on blue) on row 23."""
        row = self.pane.capture(escapes=True)[22]
        for label in ("Next", "Prev", "Exit"):
            if "\x1b[36m\x1b[44m %s " % label in row:
                return label
        return None

    def wait_for(self, check, what):
        return eventually(check, what, describe=lambda: "pane:\n" + "\n".join(self.pane.capture()))

    def received(self):
        """What the client wrote to its terminal after its own lines. A lone
        CR that left before the client's DO BINARY came back went as CR NUL,
        and the client, binary since its answer, passes the NUL on (a
        terminal shows nothing for it): read as the CR it stands for."""
        logged = self.pane.logged()
        banner = b"Escape character is '^]'.\r\n"
        at = logged.find(banner)
        if at < 0:
            return b""
        got = logged[at + len(banner):].replace(b"\r\x00", b"\r")
        return got[len(self.BBS_FIRST):] if got.startswith(self.BBS_FIRST) else b""

    def test_character_mode_ff_bytes_and_the_client_quitting(self):
        self.wait_for(lambda: self.highlighted() == "Next", "the menu bar")
        # The page's FF bytes reached the client's terminal as they are.
        self.wait_for(lambda: FF_PAGE in self.pane.logged(), "the page's bytes")
        # One key, no Enter: the client is in character mode.
        self.pane.send("C")
        self.wait_for(lambda: self.highlighted() == "Prev", "the highlight on Prev")
        self.assertIsNone(self.door.poll())
        # The client quits (its escape character, then quit).
        self.pane.send("C-]")
        self.pane.wait_for_text("telnet>")
        self.pane.type("quit")
        self.pane.send("Enter")
        self.pane.exit_code()  # the client's end
        quit_at = time.monotonic()
        code, err = self.door_end()
        # At once, not after a timeout (--idle is 600 s here); the bound is
        # loose so that a loaded two-core machine meets it too.
        self.assertLess(time.monotonic() - quit_at, 5.0)
        self.assertEqual(code, 1)
        self.assertEqual(err, b"Caller hung up\n")
        self.check_link_bytes()
        self.check_log(b"hang-up, exit code 1")

    def test_the_whole_session_as_on_a_raw_link(self):
        model = DoorModel(self.dir, page_count=2)
        expected = model.start()
        for key in [None, "C", "D", "ENTER", "C", "C"]:
            if key is not None:
                self.pane.send({"ENTER": "Enter"}.get(key, key))
                expected += model.key(key)
            got = self.wait_for(lambda: len(self.received()) >= len(expected) and self.received(),
                                "%d bytes of the session" % len(expected))
            self.assertEqual(got, expected, first_difference(got, expected))
        # Enter on Exit: the door ends and the connection closes.
        self.pane.send("Enter")
        expected += model.key("ENTER") + self.FAREWELL
        self.assertTrue(model.ended)
        self.pane.exit_code()  # the client's end
        code, err = self.door_end()
        self.assertEqual(code, 0, err)
        expected += b"Connection closed by foreign host.\r\n"
        got = self.received()[:len(expected)]
        self.assertEqual(got, expected, first_difference(got, expected))
        self.check_link_bytes()
        self.check_log(b"exit, exit code 0")


@unittest.skipUnless(have_tmux() and shutil.which("telnet"), "tmux and telnet needed")
class StockTelnetClientTest(StockTelnetClientChecks, E2ETestCase):
    """On --listen."""

    start_door = t.start_listening


@unittest.skipUnless(have_tmux() and shutil.which("telnet"), "tmux and telnet needed")
class BbsDoorEnd:
    def door_end(self):
        """The door's exit code and lines, as the stand-in tells them."""
        code, err = t.finish(self.door)
        self.assertEqual(code, 0, err)  # the BBS's own
        m = re.fullmatch(rb"(.*)door ended (\d+)\n", err, re.S)
        self.assertIsNotNone(m, err)
        return int(m.group(2)), m.group(1)


@unittest.skipUnless(have_tmux() and shutil.which("telnet"), "tmux and telnet needed")
class SynchronetPassThroughTest(BbsDoorEnd, StockTelnetClientChecks, E2ETestCase):
    """On the pass-through socket that Synchronet hands a native socket door:
    raw, so the door sends no telnet of its own and each FF once (Synchronet
    doubles it), ending in plain colours."""

    FAREWELL = b"\x1b[0m"
    CALLER = b'node 3 "Jan Smit"'
    start_door = t.start_synchronet

    def check_link_bytes(self):
        # What crossed the pass-through is the door's bytes alone: no offer
        # first, and each FF of the page once.
        passed = self.read_file(self.passed)
        self.assertTrue(passed.startswith(b"\x1b[2J" + FF_PAGE), passed[:60])


@unittest.skipUnless(have_tmux() and shutil.which("telnet"), "tmux and telnet needed")
class MaximusDoor32Test(BbsDoorEnd, StockTelnetClientChecks, E2ETestCase):
    """On the caller's telnet socket that Maximus hands a door32_run door,
    negotiated already: the door answers and doubles FF but offers nothing,
    ends in plain colours, and Maximus goes on with its caller."""

    BBS_FIRST = b"\r\nDetecting terminal... \x1b[2K\rDetecting terminal... Telnet+ANSI\r\n"
    FAREWELL = b"\x1b[0mBack in Maximus.\r\n"
    CALLER = b'node 1 "Jan Smit"'
    start_door = t.start_maximus


if __name__ == "__main__":
    unittest.main()
