"""A local session (`mivonews !`) on the demo pages, in tmux as the sysop's
terminal: the status line, the pages, the sysop's own keys, the closing
screen, and a usable terminal afterwards."""
import os
import re
import shlex
import signal
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import processes  # noqa: E402
import programs  # noqa: E402
from fixtures import E2ETestCase  # noqa: E402
from tmux_pane import have_tmux, line_with  # noqa: E402
from waiting import eventually  # noqa: E402

# A process that SIGINT would end: the shell starts it with SIGINT ignored
# (no job control), so it takes the default back.
SIBLING = ("import signal, sys, time; signal.signal(signal.SIGINT, signal.SIG_DFL); "
           "open(sys.argv[1], 'w').close(); time.sleep(300)")


def proc_status(pid):
    """The fields of /proc/PID/status that matter here, and the process group."""
    with open("/proc/%d/status" % pid) as f:
        fields = dict(line.rstrip("\n").split(":\t", 1) for line in f if ":\t" in line)
    with open("/proc/%d/stat" % pid) as f:
        fields["pgrp"] = int(f.read().rsplit(")", 1)[1].split()[2])
    return fields


def end_process(pid):
    try:
        os.kill(pid, signal.SIGKILL)
    except ProcessLookupError:
        pass


def sigint_in(mask):
    return int(mask, 16) & (1 << (signal.SIGINT - 1)) != 0


def expected_status_line():
    row = [" "] * 80

    def put(column, text):
        for i, ch in enumerate(text):
            row[column - 1 + i] = ch

    for column in (38, 51, 58, 66):
        put(column, "\u2502")
    put(68, "Mivo  1.0")
    put(1, "Local Sysop")
    put(43, "Com Port 0")
    put(60, "Local")
    return "".join(row).rstrip()


PAGE_1 = "    Page (1) of (4)     MIVO-NEWS - the demo news pages"


@unittest.skipUnless(have_tmux(), "tmux is needed")
class LocalSessionTest(E2ETestCase):
    def setUp(self):
        self.dir = self.demo_dir()
        # The door's last screen stays visible after it ends.
        self.tmux = self.pane(term="screen-256color",
                              env={"PATH": os.environ.get("PATH", "/usr/bin:/bin"),
                                   "LANG": "C.UTF-8"})

    def wait_for(self, check, what):
        return self.tmux.wait_for(check, what)

    def row_is(self, n, text):
        return lambda rows: len(rows) >= n and rows[n - 1].rstrip() == text

    def highlighted(self):
        """The button drawn on a blue background on row 23."""
        row = self.tmux.capture(escapes=True)[22]
        for label in ("Next", "Prev", "Exit"):
            m = re.search(r"((?:\x1b\[[0-9;]*m)+) %s " % label, row)
            if m and re.search(r"(^|;|\[)44(;|m)", m.group(1)):
                return label
        return None

    def wait_highlight(self, label):
        self.tmux.wait_for(lambda rows: self.assertEqual(self.highlighted(), label),
                           "the highlight on %s" % label)

    def keys(self, *keys):
        self.tmux.send(*keys)

    def test_a_local_session_on_the_demo_pages(self):
        self.keys("cd %s && %s ! --speaker=none; echo door-ended-$?"
                  % (shlex.quote(self.dir), shlex.quote(programs.MIVONEWS)), "Enter")
        # Row 1, the menu bar and the status line are drawn at different
        # moments: wait for all three, not for one as a sign of the others.
        page_line = self.row_is(1, PAGE_1)
        menu_bar = self.row_is(23, "         [ Next ]    [ Prev ]    [ Exit ]")
        status_line = self.row_is(25, expected_status_line())
        self.wait_for(lambda rows: page_line(rows) and menu_bar(rows) and status_line(rows),
                      "page 1 with its page line, the menu bar and the status line")
        self.wait_highlight("Next")

        # The sysop's own arrows move the highlight; Enter on Prev shows page 1 again.
        self.keys("Right")
        self.wait_highlight("Prev")
        self.keys("Right", "Right")
        self.wait_highlight("Exit")
        self.keys("Left")
        self.wait_highlight("Prev")
        self.keys("Enter")
        self.wait_for(self.row_is(1, PAGE_1), "page 1 again after Prev")
        self.keys("Left", "Enter")
        self.wait_for(self.row_is(1, "    Page (2) of (4)     The sixteen colours"), "page 2")
        self.keys("Enter")
        page3 = self.row_is(1, "    Page (3) of (4)     AVATAR codes")
        self.wait_for(lambda rows: page3(rows) and len(rows) > 10 and "-=*=-=*=" in rows[10],
                      "page 3 with its AVATAR-drawn line")
        self.keys("Enter")
        self.wait_for(self.row_is(1, "    Page (4) of (4)     A little tune"), "page 4")
        self.keys("Enter")

        # The end-of-pages screen stays after the door ends (the shell's
        # lines may have scrolled its top into the history).
        def end_of_pages(rows):
            line_with(rows, "door-ended-0")
            lines = [r.rstrip() for r in self.tmux.capture(history=100)]
            self.assertIn("End of The NewsPages", lines)
            top = lines.index("End of The NewsPages")
            self.assertEqual(lines[top + 1], " Mivo-News v1.2\u00df2 by Mivo-Productions")
            self.assertIn("That was all the news for today.", lines[top + 6])

        self.wait_for(end_of_pages, "the door's end, exit code 0, and its last screen")

        # The terminal is back in its normal modes and the shell works.
        self.keys("clear; stty -a | tr ' ;' '\\n\\n' | grep -E '^-?(icanon|echo|icrnl|opost|isig)$'"
                  " | tr '\\n' ' '; echo modes-$((6*7))", "Enter")

        def modes(rows):
            line = line_with(rows, "modes-42")
            self.assertEqual(set(line.replace("modes-42", "").split()),
                             {"icanon", "echo", "icrnl", "opost", "isig"})

        self.wait_for(modes, "the shell answering with the terminal's modes")

    def test_the_sysops_ctrl_c_ends_the_door_and_no_one_else(self):
        tmp = self.temp_dir()
        ready = os.path.join(tmp, "sibling-ready")
        pid_file = os.path.join(tmp, "sibling-pid")
        # One process group without job control: the sibling and the door.
        script = ("python3 -c %s %s & echo $! > %s; cd %s && %s ! --speaker=none; "
                  "echo door-ended-$?" % (shlex.quote(SIBLING), shlex.quote(ready),
                                          shlex.quote(pid_file), shlex.quote(self.dir),
                                          shlex.quote(programs.MIVONEWS)))
        self.keys("sh -c %s" % shlex.quote(script), "Enter")
        self.wait_for(lambda rows: self.row_is(1, PAGE_1)(rows)
                      and self.row_is(25, expected_status_line())(rows),
                      "page 1 and the status line")
        eventually(lambda: os.path.exists(ready), "the sibling's start")
        with open(pid_file) as f:
            sibling = int(f.read())
        self.addCleanup(end_process, sibling)
        before = proc_status(sibling)
        self.assertFalse(sigint_in(before["SigIgn"]), "the sibling takes SIGINT's default")
        door = processes.child_named(int(before["PPid"]), "mivonews")
        self.assertEqual(proc_status(door)["pgrp"], before["pgrp"], "one process group")

        self.keys("C-c")
        self.wait_for(lambda rows: line_with(rows, "door-ended-255"), "the door's end with 255")
        after = proc_status(sibling)
        self.assertNotIn(after["State"][0], "ZX", "the sibling lives")
        self.assertFalse(sigint_in(after["SigPnd"]) or sigint_in(after["ShdPnd"]),
                         "no SIGINT on its way to the sibling")


if __name__ == "__main__":
    unittest.main()
