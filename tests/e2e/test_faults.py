"""Faults from outside, at every stage of a session: the caller hangs up or
stops reading, the door gets SIGTERM or SIGHUP, a page file shrinks or goes
away while it is shown, the sysop's terminal is left by SIGTERM, and setup
meets a file-size limit or a full disk. Each ends cleanly with its exit code."""
import os
import random
import shlex
import signal
import struct
import subprocess
import sys
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import caller_model as m  # noqa: E402
import processes  # noqa: E402
import programs  # noqa: E402
import setup_screen  # noqa: E402
from door_process import first_difference  # noqa: E402
from fixtures import E2ETestCase  # noqa: E402
from tmux_pane import have_tmux, line_with  # noqa: E402

QUIET = ("--local=none", "--speaker=none")
SNDBUF = 8192
# "At once": well inside the shortest wait a stage could otherwise end by (the
# four seconds of MUSIC), with room for a loaded two-core machine.
END_WITHIN_S = 3.5
MUSIC = b"\x1b[MT120L1CC\x0e"  # two whole notes: four seconds
MUSIC_S = 4.0
BEFORE_MUSIC = b"\x1b[0;1;33mA tune:"
AFTER_MUSIC = b" and after it.\r\n"


def big_page(size):
    line = b"\x1b[0;1;32m" + b"a long page line, " * 4 + b"\r\n"
    return (line * (size // len(line) + 1))[:size]


class DoorFixture(E2ETestCase):
    def door_dir(self, page1=None, **kw):
        d = super().door_dir(**kw)
        if page1 is not None:
            self.write(d, "MVO1.Ans", page1)
        return d

    def write(self, d, name, data):
        with open(os.path.join(d, name), "wb") as f:
            f.write(data)

    def start(self, d, *options):
        err = os.path.join(d, "stderr.txt")
        return self.door(d, *(options or QUIET), sndbuf=SNDBUF, stderr_path=err)

    def assert_ends(self, door, code, since, what, line=None, within=END_WITHIN_S):
        rc = door.wait(timeout=10)
        took = time.monotonic() - since
        err = door.stderr()
        self.assertEqual(rc, code, "%s: exit code; stderr %r" % (what, err))
        self.assertLess(took, within, "%s: seconds to end" % what)
        if code != 0:
            self.assertEqual(len(err.splitlines()), 1, "%s: one line on stderr: %r" % (what, err))
        if line:
            self.assertIn(line, err, what)
        self.assertEqual(processes.processes_mentioning(door.stderr_path.rsplit("/", 1)[0]), [], what)


# --- Where a session can be when something happens ---
# Each stage: how to build the door directory and how to bring the door there.

def stage_waiting(test, signalled):
    d = test.door_dir()
    door = test.start(d)
    test.expect(door.caller, m.DoorModel(d, 3).start(), "start-up")
    return door


def stage_mid_page(test, signalled):
    d = test.door_dir(page1=big_page(4 << 20))
    door = test.start(d)
    got = door.caller.read_exactly(65536)
    test.assertEqual(len(got), 65536)
    time.sleep(0.1)  # the door now waits for room on the link
    test.assertIsNone(door.poll(), "still sending")
    return door


def stage_title(test, signalled):
    d = test.door_dir()
    door = test.start(d)
    model = m.DoorModel(d, 3)
    test.expect(door.caller, model.start(), "start-up")
    test.keys_bring(door.caller, model, ["C", "C"])
    door.caller.send(m.KEY_BYTES["ENTER"])
    closing = model.key("ENTER")
    head = closing.index(b"End of Mivo-News") + len(b"End of Mivo-News")
    test.expect(door.caller, closing[:head + 40], "closing screen up to the animation")
    test.closing_rest = closing[head + 40:]
    return door


def stage_music(test, signalled):
    page = BEFORE_MUSIC + MUSIC + AFTER_MUSIC
    d = test.door_dir(page1=page)
    options = QUIET
    if signalled:
        test.wav = os.path.join(d, "tune.wav")
        options = ("--local=none", "--speaker=wav:" + test.wav)
    door = test.start(d, *options)
    # The music plays once the byte that ends it has gone to the caller.
    test.expect(door.caller, m.CLEAR + BEFORE_MUSIC + MUSIC, "the page up to its music")
    time.sleep(0.2)
    test.assertIsNone(door.poll(), "playing")
    test.assertTrue(door.caller.nothing_waiting(0), "nothing is sent while the music plays")
    return door


def assert_wav_complete(test, path):
    with open(path, "rb") as f:
        data = f.read()
    test.assertEqual(data[:4] + data[8:16], b"RIFFWAVEfmt ")
    riff, = struct.unpack("<I", data[4:8])
    data_size, = struct.unpack("<I", data[40:44])
    test.assertEqual(riff, len(data) - 8, "RIFF size")
    test.assertEqual(data_size, len(data) - 44, "data size")


STAGES = [("waiting for a key", stage_waiting), ("mid-page", stage_mid_page),
          ("title animation", stage_title), ("music", stage_music)]


class HangUpTest(DoorFixture):
    def test_hang_up_at_start_up_before_a_byte_is_read(self):
        d = self.door_dir()
        door = self.start(d)
        since = time.monotonic()
        door.hang_up()
        self.assert_ends(door, 1, since, "start-up")

    def test_hang_up_at_every_stage(self):
        for name, stage in STAGES:
            with self.subTest(stage=name):
                door = stage(self, signalled=False)
                since = time.monotonic()
                door.hang_up()
                # The door notices only after the tune (see the test below).
                within = MUSIC_S + END_WITHIN_S if name == "music" else END_WITHIN_S
                self.assert_ends(door, 1, since, name, line=b"hung up", within=within)

    def test_hang_up_during_music_ends_the_door_within_a_second_or_two(self):
        door = stage_music(self, signalled=False)
        since = time.monotonic()
        door.hang_up()
        self.assert_ends(door, 1, since, "music", line=b"hung up")

    def test_caller_stops_reading_a_long_page_then_hangs_up(self):
        d = self.door_dir(page1=big_page(6 << 20))
        door = self.start(d)
        self.assertEqual(len(door.caller.read_exactly(100000)), 100000)
        before = processes.cpu_ticks(door.pid)
        time.sleep(1.0)
        self.assertIsNone(door.poll(), "the door waits for the caller")
        used = (processes.cpu_ticks(door.pid) - before) / processes.ticks_per_second()
        self.assertLess(used, 0.1, "seconds of processor time while the caller reads nothing")
        since = time.monotonic()
        door.hang_up()
        self.assert_ends(door, 1, since, "stalled page")


class TypeAheadTest(DoorFixture):
    def test_caller_types_thousands_of_keys_ahead_in_one_burst(self):
        # Every key counts, arrows split across the door's reads included,
        # while the door's answers pile up on the caller's side.
        rng = random.Random(9)
        d = self.door_dir()
        door = self.start(d)
        model = m.DoorModel(d, 3)
        expected = model.start()
        keys = [rng.choice(["x", "c", "UP", "C", "D", "RIGHT", "LEFT"]) for _ in range(6000)]
        keys += ["C", "C", "ENTER"]
        for key in keys:
            expected += model.key(key)
        self.assertTrue(model.ended)
        burst = b"".join(m.KEY_BYTES[k] for k in keys)
        sender = threading.Thread(target=door.sock.sendall, args=(burst,), daemon=True)
        sender.start()
        got = door.caller.read_exactly(len(expected), timeout=30)
        sender.join(10)
        self.assertEqual(got, expected, first_difference(got, expected))
        self.assertEqual(door.caller.read_to_eof(), b"")
        self.assertEqual(door.wait(), 0, door.stderr())


class EndSignalTest(DoorFixture):
    SIGNALS = [(signal.SIGTERM, b"SIGTERM"), (signal.SIGHUP, b"SIGHUP")]

    def test_end_signals_at_every_stage(self):
        for sig, line in self.SIGNALS:
            for name, stage in STAGES:
                with self.subTest(signal=sig.name, stage=name):
                    self.wav = None
                    self.closing_rest = None
                    door = stage(self, signalled=True)
                    since = time.monotonic()
                    door.signal(sig)
                    self.assert_ends(door, 1, since, "%s %s" % (sig.name, name), line=line)
                    rest = door.caller.read_to_eof(timeout=5)
                    if name == "waiting for a key":
                        self.assertEqual(rest, b"", "nothing more is sent")
                    if self.closing_rest is not None:
                        # What still came is the animation as it goes, not garbage.
                        self.assertTrue(self.closing_rest.startswith(rest), rest)
                        self.assertLess(len(rest), len(self.closing_rest), "ended early")
                    if self.wav:
                        assert_wav_complete(self, self.wav)


class ChangingPageTest(DoorFixture):
    def page_tail(self, count=3):
        return (m.pos(1, 5) + m.page_line(1, count) + m.MENU_BAR + m.highlight(1)
                + m.PASS_START)

    def keys_to_the_end(self, door, model, keys):
        """The keys bring what the model says and end the session: nothing
        more comes, exit code 0."""
        self.keys_bring(door.caller, model, keys)
        self.assertTrue(model.ended)
        self.assertEqual(door.caller.read_to_eof(), b"")
        self.assertEqual(door.wait(), 0, door.stderr())

    def read_page_then_tail(self, door, page, tail, already):
        got = already + door.caller.read_until(tail, timeout=15)
        self.assertTrue(got.endswith(tail), "page line and menu bar after the page: %r"
                        % got[-120:])
        sent = got[:-len(tail)]
        self.assertTrue(page.startswith(sent), "what was sent of the page is its beginning")
        return sent

    def test_page_truncated_while_it_is_shown(self):
        page = big_page(2 << 20)
        for new_size in (0, 300000):
            with self.subTest(new_size=new_size):
                d = self.door_dir(page1=page)
                door = self.start(d)
                first = m.CLEAR + page[:65536]
                self.expect(door.caller, first, "the start of the page")
                os.truncate(os.path.join(d, "MVO1.Ans"), new_size)
                sent = self.read_page_then_tail(door, m.CLEAR + page, self.page_tail(),
                                                first)
                self.assertLess(len(sent), len(page), "the page ends where the file now ends")
                # The session goes on; Prev shows what is left of the page.
                model = m.DoorModel(d, 3)
                model.current = 1
                self.keys_to_the_end(door, model, ["C", "ENTER", "C", "ENTER"])

    def test_page_removed_while_it_is_shown(self):
        page = big_page(2 << 20)
        d = self.door_dir(page1=page)
        door = self.start(d)
        first = m.CLEAR + page[:65536]
        self.expect(door.caller, first, "the start of the page")
        os.unlink(os.path.join(d, "MVO1.Ans"))
        os.unlink(os.path.join(d, "MVO2.Ans"))
        # An open file stays readable: the page goes out whole.
        sent = self.read_page_then_tail(door, m.CLEAR + page, self.page_tail(), first)
        self.assertEqual(sent, m.CLEAR + page)
        # Prev onto the removed page shows an empty screen, Next ends the series.
        model = m.DoorModel(d, 3)
        self.keys_to_the_end(door, model, ["C", "ENTER", "D", "ENTER"])


@unittest.skipUnless(have_tmux(), "tmux is needed")
class LocalTerminalTest(E2ETestCase):
    def test_sigterm_restores_the_sysops_terminal(self):
        d = self.demo_dir()
        tmux = self.pane(cwd=d)
        tmux.run("%s ! --speaker=none" % shlex.quote(programs.MIVONEWS), record_exit=True)
        tmux.wait_for_text("Page (1) of (4)")
        pids = [p for p in processes.processes_mentioning(programs.MIVONEWS)
                if processes.cwd_of(p) == os.path.realpath(d)]
        self.assertEqual(len(pids), 1, pids)
        os.kill(pids[0], signal.SIGTERM)
        self.assertEqual(tmux.exit_code(), 1)
        tmux.wait_for_text("Ended by SIGTERM")
        tmux.type("clear; stty -a | tr ' ;' '\\n\\n' | grep -E '^-?(icanon|echo|icrnl|opost|isig)$'"
                  " | tr '\\n' ' '; echo modes-$((6*7))")
        tmux.send("Enter")

        def modes(lines):
            line = line_with(lines, "modes-42")
            self.assertEqual(set(line.replace("modes-42", "").split()),
                             {"icanon", "echo", "icrnl", "opost", "isig"})

        tmux.wait_for(modes, "the shell's answer with the terminal's modes")


# Sets a file-size limit with SIGXFSZ ignored, then becomes the program.
LIMIT_WRAPPER = ("import os, resource, signal, sys; "
                 "n = int(sys.argv[1]); "
                 "resource.setrlimit(resource.RLIMIT_FSIZE, (n, n)); "
                 "signal.signal(signal.SIGXFSZ, signal.SIG_IGN); "
                 "os.execv(sys.argv[2], sys.argv[2:])")
OLD_CFG = b"D.DEF\r\nC:\\OLD\r\n"                          # 15 bytes
NEW_LCL = b"C:\\OLD\\MIVONEWS.LCL\r\nC:\\OLD\r\n"          # 29 bytes
OLD_LCL = b"C:\\OLDER\\MIVONEWS.LCL\r\nC:\\OLDER\r\n"


@unittest.skipUnless(have_tmux(), "tmux is needed")
class SetupWriteFaultTest(E2ETestCase):
    def make_dir(self, mount_tmpfs=False):
        d = self.temp_dir("mivo-setup-")
        if mount_tmpfs:
            done = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=64k,nr_inodes=64", "tmpfs",
                                   d], capture_output=True)
            if done.returncode != 0:
                # Root without the right to mount (a container): nothing to fill up.
                self.skipTest("cannot mount a small tmpfs here: %s"
                              % done.stderr.decode(errors="replace").strip())
            self.addCleanup(subprocess.run, ["umount", "-l", d], capture_output=True)
        for name, data in (("MIVONEWS.CFG", OLD_CFG), ("MIVONEWS.LCL", OLD_LCL)):
            with open(os.path.join(d, name), "wb") as f:
                f.write(data)
        return d

    def run_setup(self, d, wrapper=""):
        """setup's exit code after Enter on both fields, and its pane."""
        tmux = self.pane(cwd=d)
        setup_screen.start_setup(tmux, wrapper)
        tmux.send("Enter", "Enter")
        return tmux.exit_code(), tmux

    def test_file_size_limit_on_the_local_mode_file(self):
        # The configuration file fits under the limit, the local-mode file does not.
        d = self.make_dir()
        wrapper = "%s -c %s 20 " % (shlex.quote(sys.executable), shlex.quote(LIMIT_WRAPPER))
        code, tmux = self.run_setup(d, wrapper)
        self.assertEqual(code, 101, "\n".join(tmux.capture()))
        tmux.wait_for_text("Runtime error 101")
        self.assertEqual(self.read_file(d, "MIVONEWS.CFG"), OLD_CFG)
        # The old local-mode file went through "Del" before the new one was
        # written; no half-written file is left in its place.
        self.assertEqual(sorted(os.listdir(d)), ["MIVONEWS.CFG"])

    def test_full_disk_keeps_the_old_files(self):
        if os.geteuid() != 0:
            self.skipTest("a small full file system needs mount (root); not root here")
        d = self.make_dir(mount_tmpfs=True)
        # Fill what is left of the 64 KiB.
        fd = os.open(os.path.join(d, "filler"), os.O_WRONLY | os.O_CREAT, 0o600)
        try:
            while os.write(fd, b"\0" * 4096) > 0:
                pass
        except OSError:
            pass
        finally:
            os.close(fd)
        code, tmux = self.run_setup(d)
        self.assertEqual(code, 101, "\n".join(tmux.capture()))
        tmux.wait_for_text("Runtime error 101")
        self.assertEqual(self.read_file(d, "MIVONEWS.CFG"), OLD_CFG)
        self.assertEqual(self.read_file(d, "MIVONEWS.LCL"), OLD_LCL)
        self.assertEqual(sorted(os.listdir(d)), ["MIVONEWS.CFG", "MIVONEWS.LCL", "filler"])


if __name__ == "__main__":
    unittest.main()
