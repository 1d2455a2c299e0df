"""A few representative door sessions under valgrind's memcheck: a whole
session over a socketpair, the configuration error, a hang-up, and a session
with the sysop's screen on a terminal device; and setup at a tmux terminal. No memcheck error may show and
the exit codes must be those of the plain program. Leaks are not counted:
the door ends with _exit."""
import os
import select
import shlex
import shutil
import sys
import threading
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import caller_model as m  # noqa: E402
import programs  # noqa: E402
import setup_screen  # noqa: E402
from door_process import Caller  # noqa: E402
from fixtures import E2ETestCase  # noqa: E402
from tmux_pane import have_tmux  # noqa: E402


def sanitized_build():
    """A build with AddressSanitizer cannot run under valgrind."""
    cache = os.path.join(programs.BUILD_DIR, "CMakeCache.txt")
    try:
        with open(cache) as f:
            return any(line.strip() == "MIVO_SANITIZE:BOOL=ON" for line in f)
    except OSError:
        return False


VALGRIND = None if sanitized_build() else shutil.which("valgrind")
MEMCHECK_ERROR = 99


def memcheck(log):
    return (VALGRIND, "--tool=memcheck", "--error-exitcode=%d" % MEMCHECK_ERROR,
            "--leak-check=no", "--track-origins=no", "--log-file=" + log)


@unittest.skipUnless(VALGRIND, "valgrind is not installed (or the build is sanitized)")
class ValgrindTest(E2ETestCase):
    def door(self, d, *options):
        log = os.path.join(d, "memcheck.log")
        door = super().door(d, *options, wrapper=memcheck(log),
                            stderr_path=os.path.join(d, "stderr.txt"))
        door.log = log
        return door

    EXPECT_S = 60.0

    def assert_clean(self, door, code):
        rc = door.wait(timeout=90)
        with open(door.log) as f:
            log = f.read()
        self.assertIn("ERROR SUMMARY: 0 errors", log, log[-4000:])
        self.assertEqual(rc, code, "%s\n%s" % (door.stderr(), log[-2000:]))

    def test_sessions_under_memcheck(self):
        # Started together, so valgrind's start-up costs are paid side by side.
        quiet = ("--local=none", "--speaker=none")
        whole_dir = self.door_dir()
        whole = self.door(whole_dir, *quiet)
        config_error = self.door(self.door_dir(config=False), *quiet)
        hang_up_dir = self.door_dir()
        hang_up = self.door(hang_up_dir, *quiet)
        master, slave = os.openpty()
        self.addCleanup(os.close, master)
        sysop_dir = self.door_dir()
        sysop = self.door(sysop_dir, "--local=" + os.ttyname(slave), "--speaker=none")
        # The slave stays open here until the door has ended: a master with
        # no slave open reads as EIO.
        self.addCleanup(os.close, slave)
        mirror = []
        stop = threading.Event()

        def drain():
            while not stop.is_set():
                if select.select([master], [], [], 0.1)[0]:
                    mirror.append(os.read(master, 65536))

        drainer = threading.Thread(target=drain, daemon=True)
        drainer.start()

        # Page 1, Next, Prev, Exit.
        model = m.DoorModel(whole_dir, 3)
        self.expect(whole.caller, model.start(), "start-up")
        self.keys_bring(whole.caller, model, ["ENTER", "C", "ENTER", "C", "ENTER"])
        self.assertTrue(model.ended)
        self.assertEqual(whole.caller.read_to_eof(timeout=60), b"")

        self.expect(hang_up.caller, m.DoorModel(hang_up_dir, 3).start(), "start-up")
        hang_up.hang_up()

        # The sysop's mirror drawn on a terminal device, through the whole
        # session up to the end of the pages.
        model = m.DoorModel(sysop_dir, 3)
        self.expect(sysop.caller, model.start(), "start-up with a mirror")
        self.keys_bring(sysop.caller, model, ["ENTER", "ENTER", "ENTER"])
        self.assertTrue(model.ended)

        for door, code in ((whole, 0), (config_error, 0), (hang_up, 1)):
            with self.subTest(door=door.stderr_path):
                self.assert_clean(door, code)
        self.assert_clean(sysop, 0)
        stop.set()
        drainer.join(10)
        # What the door drew last may still wait in the pty.
        mirror.append(Caller(master).read_to_eof(timeout=0.2))
        # ncurses may draw blanks as cursor moves: look for the words.
        self.assertIn(b"NewsPages", b"".join(mirror))


@unittest.skipUnless(VALGRIND and have_tmux(), "valgrind and tmux are needed")
class SetupValgrindTest(E2ETestCase):
    def test_setup_under_memcheck(self):
        d = self.temp_dir("mivo-valgrind-setup-")
        log = os.path.join(self.temp_dir("mivo-valgrind-log-"), "memcheck.log")
        tmux = self.pane(cwd=d)
        setup_screen.start_setup(tmux, " ".join(shlex.quote(w) for w in memcheck(log)) + " ",
                                 timeout=60)
        tmux.send("Enter", "Enter")
        code = tmux.exit_code(timeout=60)
        with open(log) as f:
            text = f.read()
        self.assertIn("ERROR SUMMARY: 0 errors", text, text[-4000:])
        self.assertEqual(code, 0, "\n".join(tmux.capture()))
        self.assertEqual(sorted(os.listdir(d)), ["MIVONEWS.CFG", "MIVONEWS.LCL"])


if __name__ == "__main__":
    unittest.main()
