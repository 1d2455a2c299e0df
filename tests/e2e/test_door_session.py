"""The real door on a caller's link (socketpair, stdio, pty): the exact bytes
of whole sessions, the ends, hang-ups, and waiting without spinning."""
import os
import sys
import time
import tty
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import caller_model as m  # noqa: E402
import door_dirs  # noqa: E402
import processes  # noqa: E402
from door_process import Caller  # noqa: E402
from fixtures import E2ETestCase  # noqa: E402

QUIET = ("--local=none", "--speaker=none")


class DoorSessionTest(E2ETestCase):
    def play(self, caller, model, keys):
        """Types each key once the door waits, and checks what each brings."""
        self.expect(caller, model.start(), "start-up")
        self.keys_bring(caller, model, keys)
        self.assertTrue(model.ended, "the keys should end the session")

    def assert_ends_cleanly(self, door, code=0):
        self.assertEqual(door.caller.read_to_eof(), b"", "nothing after the last cursor sequence")
        self.assertEqual(door.wait(), code, door.stderr())

    # --- Whole sessions ---

    WALK = ["D", "LEFT", "C", "RIGHT", "C", "RIGHT", "UP", "c", "x",  # stops at both ends
            "D", "ENTER",  # Prev on page 1
            "D", "ENTER", "ENTER", "ENTER"]  # Next to the end

    def test_a_whole_session_ends_after_the_last_page_with_the_title_animation(self):
        d = self.door_dir(extra_pages=("MVOINFO.Ans",))
        door = self.door(d, *QUIET)
        model = m.DoorModel(d, page_count=4)
        self.play(door.caller, model, self.WALK)
        self.assertEqual(model.current, 4)
        self.assert_ends_cleanly(door)

    def test_exit_shows_the_exit_screen(self):
        d = self.door_dir()
        door = self.door(d, *QUIET)
        model = m.DoorModel(d, page_count=3)
        self.play(door.caller, model, ["ENTER", "C", "RIGHT", "ENTER"])
        self.assert_ends_cleanly(door)

    def test_a_missing_page_in_the_middle_ends_the_series(self):
        d = self.door_dir(pages=(1, 2, 4))
        door = self.door(d, *QUIET)
        model = m.DoorModel(d, page_count=3)
        self.play(door.caller, model, ["ENTER", "ENTER"])
        self.assertEqual(model.current, 3)
        self.assert_ends_cleanly(door)

    def test_later_words_are_ignored_and_closing_files_may_be_missing(self):
        d = self.door_dir(closing=False)
        door = self.door(d, "extra", "words", *QUIET)
        self.play(door.caller, m.DoorModel(d, page_count=3), ["C", "C", "ENTER"])
        self.assert_ends_cleanly(door)

    def test_the_same_session_over_stdio(self):
        d = self.door_dir()
        door = self.door(d, "--speaker=none", link="stdio")
        self.play(door.caller, m.DoorModel(d, page_count=3), self.WALK[:11] + ["C", "ENTER"])
        self.assert_ends_cleanly(door)

    def test_the_same_session_over_a_serial_device(self):
        d = self.door_dir()
        master, slave = os.openpty()
        self.addCleanup(os.close, master)
        tty.setraw(slave)
        device = os.ttyname(slave)
        door = self.door(d, "--link=serial:" + device, *QUIET, link=None)
        try:
            self.play(Caller(master), m.DoorModel(d, page_count=3), self.WALK)
            self.assertEqual(door.wait(), 0, door.stderr())
        finally:
            os.close(slave)

    def sysop_screen_until_end(self, door, sysop):
        """What the door draws on a pty that the test holds open (so that
        reads never fail for want of a slave), up to the door's end."""
        seen = b""
        deadline = time.monotonic() + 15
        while door.poll() is None and time.monotonic() < deadline:
            seen += sysop.read_to_eof(timeout=0.1)
        return seen + sysop.read_to_eof(timeout=0.2)

    # --- Ends without pages or configuration ---

    def test_without_a_configuration_file_the_door_ends_with_code_0_and_sends_nothing(self):
        d = self.door_dir(config=False)
        self.assert_ends_cleanly(self.door(d, *QUIET))

    def test_the_configuration_error_shows_on_the_sysops_screen(self):
        d = self.door_dir(config=False)
        master, slave = os.openpty()
        self.addCleanup(os.close, master)
        self.addCleanup(os.close, slave)
        door = self.door(d, "--local=" + os.ttyname(slave), "--speaker=none")
        screen = self.sysop_screen_until_end(door, Caller(master))
        self.assertEqual(door.wait(), 0, door.stderr())
        self.assertIn(b"De betreffende CONFIG kon niet gevonden worden !", screen)
        self.assertEqual(door.caller.read_to_eof(), b"")

    def test_a_door_information_file_with_com0_is_the_sysops_alone(self):
        # No link named: COM0 opens none, and the sysop's keys run the session.
        d = self.door_dir(dorinfo=door_dirs.DORINFO_COM0)
        master, slave = os.openpty()
        self.addCleanup(os.close, master)
        door = self.door(d, "--local=" + os.ttyname(slave), "--speaker=none", link=None)
        sysop = Caller(master)
        seen = b""
        deadline = time.monotonic() + 10
        while b"Page (1) of (3)" not in seen and time.monotonic() < deadline:
            seen += sysop.read_exactly(1, timeout=0.5) + sysop.read_to_eof(timeout=0.05)
        self.assertIn(b"Page (1) of (3)", seen)
        # The sysop confirms Exit with his own keys.
        os.write(master, b"CC\r")
        self.assertIn(b"End of Mivo-News", self.sysop_screen_until_end(door, sysop))
        os.close(slave)
        self.assertEqual(door.wait(), 0, door.stderr())

    def test_an_explicit_link_serves_the_caller_whatever_the_port(self):
        # COM0 beside --link=fd:3: the caller gets the whole session.
        d = self.door_dir(dorinfo=door_dirs.DORINFO_COM0)
        door = self.door(d, *QUIET)
        self.play(door.caller, m.DoorModel(d, page_count=3), ["C", "C", "ENTER"])
        self.assert_ends_cleanly(door)

    # --- Hang-up and waiting ---

    def test_hang_up_while_waiting_for_a_key_ends_with_code_1(self):
        d = self.door_dir()
        door = self.door(d, *QUIET)
        self.expect(door.caller, m.DoorModel(d, 3).start(), "start-up")
        door.hang_up()
        self.assertEqual(door.wait(timeout=5), 1, door.stderr())
        self.assertEqual(len(door.stderr().decode().strip().splitlines()), 1, door.stderr())

    def test_hang_up_in_the_middle_of_a_long_page_ends_with_code_1(self):
        d = self.door_dir(page_size=8 << 20)
        door = self.door(d, *QUIET)
        # Some of the page arrives, then the caller stops reading and hangs up.
        self.assertEqual(len(door.caller.read_exactly(65536)), 65536)
        time.sleep(0.2)
        self.assertIsNone(door.poll(), "the door should still be sending")
        door.hang_up()
        self.assertEqual(door.wait(timeout=5), 1, door.stderr())

    def test_waiting_for_a_key_costs_no_processor_time(self):
        d = self.door_dir()
        door = self.door(d, *QUIET)
        self.expect(door.caller, m.DoorModel(d, 3).start(), "start-up")
        before = processes.cpu_ticks(door.pid)
        time.sleep(2)
        used = (processes.cpu_ticks(door.pid) - before) / processes.ticks_per_second()
        self.assertLess(used, 0.1, "seconds of processor time while waiting")
        door.hang_up()
        door.wait()

    def test_a_silent_session_never_loads_the_sound_library(self):
        # The speaker is chosen before the first byte goes out: once start-up
        # has arrived, the door has all it will map for a silent session.
        d = self.door_dir()
        door = self.door(d, *QUIET)
        self.expect(door.caller, m.DoorModel(d, 3).start(), "start-up")
        with open("/proc/%d/maps" % door.pid) as f:
            mapped = {line.split()[-1] for line in f if "/" in line}
        self.assertEqual([p for p in mapped if "libasound" in p], [])
        door.hang_up()
        door.wait()


if __name__ == "__main__":
    unittest.main()
