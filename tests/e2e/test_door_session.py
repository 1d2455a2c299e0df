"""The real door on a caller's link (socketpair, stdio, pty): the exact bytes
of whole sessions, the ends, hang-ups, and waiting without spinning."""
import os
import socket
import subprocess
import sys
import time
import tty
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import h7_util as u  # noqa: E402

QUIET = ("--local=none", "--speaker=none")


def first_difference(got, expected):
    i = next((k for k in range(min(len(got), len(expected))) if got[k] != expected[k]),
             min(len(got), len(expected)))
    return "at byte %d of %d (got %d): got %r, expected %r" % (
        i, len(expected), len(got), got[max(0, i - 20):i + 40], expected[max(0, i - 20):i + 40])


class DoorSessionTest(unittest.TestCase):
    def setUp(self):
        self.dirs = []
        self.procs = []

    def tearDown(self):
        for p in self.procs:
            u.stop(p)
        for d in self.dirs:
            u.remove_dir(d)

    def door_dir(self, **kw):
        d = u.make_door_dir(**kw)
        self.dirs.append(d)
        return d

    def start(self, first, *options, cwd=None):
        proc, caller_sock = u.start_on_socket(first, *options, cwd=cwd)
        self.procs.append(proc)
        self.addCleanup(caller_sock.close)
        return proc, caller_sock

    def expect(self, caller, expected, what):
        got = caller.read_exactly(len(expected))
        self.assertEqual(got, expected, what + ": " + first_difference(got, expected))

    def play(self, caller, model, keys):
        """Types each key once the door waits, and checks what each brings."""
        self.expect(caller, model.start(), "start-up")
        for i, name in enumerate(keys):
            caller.send(u.KEY_BYTES[name])
            self.expect(caller, model.key(name), "key %d (%s)" % (i, name))
        self.assertTrue(model.ended, "the keys should end the session")

    def assert_ends_cleanly(self, proc, caller, code=0):
        self.assertEqual(caller.read_to_eof(), b"", "nothing after the last cursor sequence")
        rc, err = u.finish(proc)
        self.assertEqual(rc, code, err)
        return err

    # --- Whole sessions ---

    WALK = ["D", "LEFT", "C", "RIGHT", "C", "RIGHT", "UP", "c", "x",  # stops at both ends
            "D", "ENTER",  # Prev on page 1
            "D", "ENTER", "ENTER", "ENTER"]  # Next to the end

    def test_a_whole_session_ends_after_the_last_page_with_the_title_animation(self):
        d = self.door_dir(extra_pages=("MVOINFO.Ans",))
        proc, sock = self.start(d, *QUIET)
        caller = u.Caller(sock.fileno())
        model = u.DoorModel(d, page_count=4)
        self.play(caller, model, self.WALK)
        self.assertEqual(model.current, 4)
        self.assert_ends_cleanly(proc, caller)

    def test_exit_shows_the_exit_screen(self):
        d = self.door_dir()
        proc, sock = self.start(d, *QUIET)
        caller = u.Caller(sock.fileno())
        model = u.DoorModel(d, page_count=3)
        self.play(caller, model, ["ENTER", "C", "RIGHT", "ENTER"])
        self.assert_ends_cleanly(proc, caller)

    def test_a_missing_page_in_the_middle_ends_the_series(self):
        d = self.door_dir(pages=(1, 2, 4))
        proc, sock = self.start(d, *QUIET)
        caller = u.Caller(sock.fileno())
        model = u.DoorModel(d, page_count=3)
        self.play(caller, model, ["ENTER", "ENTER"])
        self.assertEqual(model.current, 3)
        self.assert_ends_cleanly(proc, caller)

    def test_later_words_are_ignored_and_closing_files_may_be_missing(self):
        d = self.door_dir(closing=False)
        proc, sock = self.start(d, "extra", "words", *QUIET)
        caller = u.Caller(sock.fileno())
        self.play(caller, u.DoorModel(d, page_count=3), ["C", "C", "ENTER"])
        self.assert_ends_cleanly(proc, caller)

    def test_the_same_session_over_stdio(self):
        d = self.door_dir()
        caller_sock, door_sock = socket.socketpair()
        self.addCleanup(caller_sock.close)
        proc = subprocess.Popen(u.door_args(d, "--link=stdio", "--speaker=none"),
                                stdin=door_sock, stdout=door_sock, stderr=subprocess.PIPE)
        self.procs.append(proc)
        door_sock.close()
        caller = u.Caller(caller_sock.fileno())
        self.play(caller, u.DoorModel(d, page_count=3), self.WALK[:11] + ["C", "ENTER"])
        self.assert_ends_cleanly(proc, caller)

    def test_the_same_session_over_a_serial_device(self):
        d = self.door_dir()
        master, slave = os.openpty()
        self.addCleanup(os.close, master)
        tty.setraw(slave)
        device = os.ttyname(slave)
        proc = subprocess.Popen(u.door_args(d, "--link=serial:" + device, *QUIET),
                                stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE)
        self.procs.append(proc)
        caller = u.Caller(master)
        try:
            self.play(caller, u.DoorModel(d, page_count=3), self.WALK)
            rc, err = u.finish(proc)
            self.assertEqual(rc, 0, err)
        finally:
            os.close(slave)

    def sysop_screen_until_end(self, proc, sysop):
        """What the door draws on a pty that the test holds open (so that
        reads never fail for want of a slave), up to the door's end."""
        seen = b""
        deadline = time.monotonic() + 15
        while proc.poll() is None and time.monotonic() < deadline:
            seen += sysop.read_to_eof(timeout=0.1)
        return seen + sysop.read_to_eof(timeout=0.2)

    # --- Ends without pages or configuration ---

    def test_without_a_configuration_file_the_door_ends_with_code_0_and_sends_nothing(self):
        d = self.door_dir(config=False)
        proc, sock = self.start(d, *QUIET)
        self.assert_ends_cleanly(proc, u.Caller(sock.fileno()))

    def test_the_configuration_error_shows_on_the_sysops_screen(self):
        d = self.door_dir(config=False)
        master, slave = os.openpty()
        self.addCleanup(os.close, master)
        self.addCleanup(os.close, slave)
        proc, sock = self.start(d, "--local=" + os.ttyname(slave), "--speaker=none")
        screen = self.sysop_screen_until_end(proc, u.Caller(master))
        rc, err = u.finish(proc)
        self.assertEqual(rc, 0, err)
        self.assertIn(b"De betreffende CONFIG kon niet gevonden worden !", screen)
        self.assertEqual(u.Caller(sock.fileno()).read_to_eof(), b"")

    def test_a_door_information_file_with_com0_is_the_sysops_alone(self):
        # No link named: COM0 opens none, and the sysop's keys run the session.
        d = self.door_dir(dorinfo=u.DORINFO_COM0)
        master, slave = os.openpty()
        self.addCleanup(os.close, master)
        proc = subprocess.Popen([u.MIVONEWS, d, "--local=" + os.ttyname(slave), "--speaker=none"],
                                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                stderr=subprocess.PIPE)
        self.procs.append(proc)
        sysop = u.Caller(master)
        seen = b""
        deadline = time.monotonic() + 10
        while b"Page (1) of (3)" not in seen and time.monotonic() < deadline:
            seen += sysop.read_exactly(1, timeout=0.5) + sysop.read_to_eof(timeout=0.05)
        self.assertIn(b"Page (1) of (3)", seen)
        # The sysop confirms Exit with his own keys.
        os.write(master, b"CC\r")
        self.assertIn(b"End of Mivo-News", self.sysop_screen_until_end(proc, sysop))
        os.close(slave)
        rc, err = u.finish(proc)
        self.assertEqual(rc, 0, err)

    def test_an_explicit_link_serves_the_caller_whatever_the_port(self):
        # COM0 beside --link=fd:3: the caller gets the whole session.
        d = self.door_dir(dorinfo=u.DORINFO_COM0)
        proc, sock = self.start(d, *QUIET)
        caller = u.Caller(sock.fileno())
        model = u.DoorModel(d, page_count=3)
        self.play(caller, model, ["C", "C", "ENTER"])
        self.assert_ends_cleanly(proc, caller)

    # --- Hang-up and waiting ---

    def test_hang_up_while_waiting_for_a_key_ends_with_code_1(self):
        d = self.door_dir()
        proc, sock = self.start(d, *QUIET)
        caller = u.Caller(sock.fileno())
        self.expect(caller, u.DoorModel(d, 3).start(), "start-up")
        sock.close()
        rc, err = u.finish(proc, timeout=5)
        self.assertEqual(rc, 1, err)
        self.assertEqual(len(err.decode().strip().splitlines()), 1, err)

    def test_hang_up_in_the_middle_of_a_long_page_ends_with_code_1(self):
        d = self.door_dir(page_size=8 << 20)
        proc, sock = self.start(d, *QUIET)
        caller = u.Caller(sock.fileno())
        # Some of the page arrives, then the caller stops reading and hangs up.
        self.assertEqual(len(caller.read_exactly(65536)), 65536)
        time.sleep(0.2)
        self.assertIsNone(proc.poll(), "the door should still be sending")
        sock.close()
        rc, err = u.finish(proc, timeout=5)
        self.assertEqual(rc, 1, err)

    def test_waiting_for_a_key_costs_no_processor_time(self):
        d = self.door_dir()
        proc, sock = self.start(d, *QUIET)
        caller = u.Caller(sock.fileno())
        self.expect(caller, u.DoorModel(d, 3).start(), "start-up")
        before = u.cpu_ticks(proc.pid)
        time.sleep(2)
        used = (u.cpu_ticks(proc.pid) - before) / u.ticks_per_second()
        self.assertLess(used, 0.1, "seconds of processor time while waiting")
        sock.close()
        u.finish(proc)


if __name__ == "__main__":
    unittest.main()
