"""The sysop's terminal: the mirror of the console grid in a real terminal
(tmux), the keyboard's PC codes, Ctrl-Break, and the terminal's state after
every way out."""

import os
import re
import signal
import stat
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import processes  # noqa: E402
from fixtures import E2ETestCase  # noqa: E402
from programs import CONSOLE_PROBE as PROBE  # noqa: E402
from tmux_pane import have_tmux, shell_env  # noqa: E402

# A key typed while the probe does not read it is echoed in front of the line.
EXIT_LINE = re.compile(r"EXIT=(\d+)")

CONTROL_GLYPHS = (" \u263a\u263b\u2665\u2666\u2663\u2660\u2022\u25d8\u25cb\u25d9\u2642"
                  "\u2640\u266a\u266b\u263c\u25ba\u25c4\u2195\u203c\u00b6\u00a7\u25ac"
                  "\u21a8\u2191\u2193\u2192\u2190\u221f\u2194\u25b2\u25bc\u2302")
PC_TO_ANSI = [0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15]
BOX_ROW = "\u2551 Box    \u2551"
# An arrow key reaches the probe as three bytes (ESC O A or ESC [ A).
ARROW_BYTES = 3


def stty_flags(lines):
    """The words of `stty -a` output found in lines."""
    words = set()
    for line in lines:
        words.update(w.strip(";") for w in line.split())
    return words


@unittest.skipUnless(have_tmux(), "needs tmux")
class TerminalTestCase(E2ETestCase):
    TERM = "tmux-256color"

    def setUp(self):
        # No UTF-8 locale in the pane's shell: the programs must choose one.
        self.pane = super().pane(width=100, height=30, term=self.TERM,
                                 env=shell_env(utf8=False), alternate_screen=True, join=True)
        self.pane.wait_for_text("$")

    def start_probe(self, *args):
        self.pane.run("%s %s; echo EXIT=$?; stty -a" % (PROBE, " ".join(args)))
        return self.pane.wait_for_text("READY")

    def wait_mirror(self, check=None, target=None):
        """Waits for the mirror to be drawn to its end: row 25 and the cursor
        where the probe leaves it, and for check(lines) if given."""
        def mirror(lines):
            self.assertEqual(lines[24][:5], "READY")
            self.assertEqual(self.pane.display("#{cursor_x} #{cursor_y}", target=target),
                             "39 19")
            if check:
                check(lines)

        return self.pane.wait_for(mirror, "the whole mirror", target=target)

    def wait_exit(self, check=None):
        """Waits for the probe's end, the shell's EXIT line and all of
        `stty -a` (its last line holds "extproc"), and for check(lines, code,
        flags) if given; returns the exit code, the screen and the stty
        words."""
        got = {}

        def ended(lines):
            codes = [int(m.group(1)) for m in map(EXIT_LINE.search, lines) if m]
            self.assertTrue(codes, "the EXIT line")
            self.assertTrue(any("extproc" in l for l in lines), "the last line of stty -a")
            got.update(code=codes[0], flags=stty_flags(lines))
            if check:
                check(lines, got["code"], got["flags"])

        lines = self.pane.wait_for(ended, "the probe's end and stty")
        return got["code"], lines, got["flags"]

    def assert_terminal_normal(self, flags):
        for flag in ("icanon", "echo", "isig", "ixon", "icrnl", "-noflsh"):
            self.assertIn(flag, flags)
        state = self.pane.display("#{alternate_on} #{cursor_flag} #{keypad_cursor_flag} "
                                  "#{keypad_flag}")
        self.assertEqual(state, "0 1 0 0", "alternate screen, cursor, keypad modes")

    def assert_exit(self, code, *lines_shown):
        """Waits for the probe's end with exit code code, each of lines_shown
        a line of the screen, and the terminal back in its normal modes."""
        def check(lines, got_code, flags):
            self.assertEqual(got_code, code)
            for line in lines_shown:
                self.assertIn(line, lines)
            self.assert_terminal_normal(flags)

        return self.wait_exit(check)


class MirrorTest(TerminalTestCase):
    def test_glyphs_colours_blink_and_cursor(self):
        self.start_probe()

        def picture(lines):
            self.assertEqual(lines[0].rstrip(), "\u2554" + "\u2550" * 8 + "\u2557")
            self.assertEqual(lines[1].rstrip(), BOX_ROW)
            self.assertEqual(lines[2].rstrip(), "\u255a" + "\u2550" * 8 + "\u255d")
            self.assertEqual(lines[4].rstrip(), "\u2591\u2592\u2593\u2588")
            self.assertEqual(lines[5][:33], CONTROL_GLYPHS)
            self.assertEqual(lines[6][:64], bytes(range(128, 192)).decode("cp437"))
            self.assertEqual(lines[7][:64], bytes(range(192, 256)).decode("cp437"))
            self.assertEqual(lines[24][79], "#", "the bottom-right cell is drawn")
            self.assertEqual(lines[24][80:].strip(), "", "nothing beyond the 80 columns")

            coloured = self.pane.cells()
            foregrounds = coloured[9][:16]
            self.assertEqual(foregrounds,
                             [(chr(ord("A") + pc), PC_TO_ANSI[pc], 0, False) for pc in range(16)])
            backgrounds = coloured[10][:8]
            self.assertEqual(backgrounds,
                             [(chr(ord("a") + pc), 7, PC_TO_ANSI[pc], False) for pc in range(8)])
            # Attribute 9Eh: blink, bright yellow on blue.
            self.assertEqual(coloured[11][:2],
                             [("Z", 11, 4, True), (" ", 7, 0, False)])

        self.wait_mirror(picture)

        self.pane.type("q")
        self.assert_exit(0, "KEYS: 113")

    def test_mirror_follows_the_terminal_size_without_a_key(self):
        self.start_probe()
        self.pane.resize(60, 22)

        def narrow(lines):
            self.assertGreaterEqual(len(lines), 22)
            self.assertEqual(len(lines[0]), 60)
            self.assertEqual(lines[6], bytes(range(128, 188)).decode("cp437"))

        self.pane.wait_for(narrow, "the narrow mirror")
        self.pane.resize(100, 30)
        self.wait_mirror(lambda lines: self.assertEqual(lines[7][:64],
                                                        bytes(range(192, 256)).decode("cp437")))
        self.pane.type("q")
        self.assertEqual(self.wait_exit()[0], 0)


class EightColourMirrorTest(MirrorTest):
    """The same mirror on an eight-colour terminal with 64 pairs, as the Linux
    console has: bright foregrounds come as bold."""
    TERM = "screen"


class ScreenTermMirrorTest(MirrorTest):
    TERM = "screen-256color"


class KeyboardTest(TerminalTestCase):
    def test_keys_give_pc_codes(self):
        self.start_probe()
        self.pane.send("Up", "Down", "Left", "Right", "F1", "F10", "F11", "F12", "Home",
                       "End", "PageUp", "PageDown", "IC", "DC", "BSpace", "Tab", "Enter",
                       "C-s", "C-z", "C-\\", "Escape")
        self.pane.type("\u00e9\u2591a")
        self.pane.send("q")
        expected = ("0 72 0 80 0 75 0 77 0 59 0 68 0 133 0 134 0 71 0 79 0 73 0 81 0 82 0 83 "
                    "8 9 13 19 26 28 27 130 176 97 113")
        self.assert_exit(0, "KEYS: " + expected)

    def test_ctrl_c_is_the_key_3_with_break_checking_off(self):
        self.start_probe("--no-break")
        self.pane.send("C-c", "x", "q")
        self.assert_exit(0, "KEYS: 3 120 113")


class WaysOutTest(TerminalTestCase):
    def test_ctrl_break_ends_with_255(self):
        self.start_probe()
        self.pane.send("C-c")
        # The program's end hooks ran.
        self.assert_exit(255, "KEYS:")

    def test_end_signals_restore_the_terminal_and_give_1(self):
        for signal_name, line in (("TERM", "Ended by SIGTERM"),
                                  ("HUP", "Caller hung up (SIGHUP)")):
            with self.subTest(signal_name):
                self.pane.run("clear")
                self.start_probe()
                pid = processes.child_named(self.pane.pid(), "console_probe")
                os.kill(pid, getattr(signal, "SIG" + signal_name))
                self.assert_exit(1, line)

    def test_sigint_from_outside_is_ctrl_break(self):
        self.start_probe()
        os.kill(processes.child_named(self.pane.pid(), "console_probe"), signal.SIGINT)
        self.assert_exit(255, "KEYS:")

    def test_run_time_error_line_comes_after_the_restore(self):
        self.start_probe()
        self.pane.type("e")
        self.assert_exit(5, "Runtime error 005")

    def test_child_program_gets_the_terminal_in_normal_mode(self):
        tmp = self.temp_dir()
        script = os.path.join(tmp, "child.sh")
        report = os.path.join(tmp, "stty.txt")
        go_on = os.path.join(tmp, "go-on")
        # The child holds the terminal until the test has seen it handed over.
        with open(script, "w") as f:
            f.write("#!/bin/sh\nstty -a > %s.tmp\nmv %s.tmp %s\n"
                    "while [ ! -e %s ]; do sleep 0.02; done\n" % (report, report, report, go_on))
        os.chmod(script, stat.S_IRWXU)
        self.start_probe("--child=" + script)
        self.pane.type("s")
        self.pane.wait_for(lambda ls: os.path.exists(report), "the child's report")
        self.pane.wait_for(lambda ls: self.assertEqual(self.pane.display("#{alternate_on}"), "0"),
                           "the terminal handed over to the child")
        open(go_on, "w").close()
        # The mirror comes back, in full, once the child has ended.
        def back(lines):
            self.assertEqual(lines[1].rstrip(), BOX_ROW)
            self.assertEqual(self.pane.display("#{alternate_on}"), "1")

        self.wait_mirror(back)
        with open(report) as f:
            child_flags = stty_flags(f.read().split("\n"))
        self.assertIn("icanon", child_flags)
        self.assertIn("echo", child_flags)
        self.pane.type("x")
        self.pane.type("q")
        self.assert_exit(0, "KEYS: 115 120 113")


class OtherTerminalsTest(TerminalTestCase):
    def test_terminal_device_shows_the_mirror_and_takes_keys(self):
        tmp = self.temp_dir()
        tty_file = os.path.join(tmp, "tty")
        window = self.pane.new_window("sh -c 'tty > %s.tmp; mv %s.tmp %s; exec sleep 600'"
                                      % (tty_file, tty_file, tty_file))
        self.pane.wait_for(lambda ls: os.path.exists(tty_file), "the second terminal")
        with open(tty_file) as f:
            device = f.read().strip()
        self.pane.run("%s --local=%s; echo EXIT=$?; stty -a -F %s" % (PROBE, device, device))
        self.wait_mirror(lambda lines: self.assertEqual(lines[1].rstrip(), BOX_ROW), target=window)
        # Ctrl-C typed there is Ctrl-Break. Ctrl-Break throws away the keys
        # not yet taken: the arrow must be taken before it comes.
        pid = processes.child_named(self.pane.pid(), "console_probe")
        before = processes.bytes_read(pid)
        self.pane.send("Up", target=window)
        processes.wait_reading_again(pid, before + ARROW_BYTES, "the probe to take the arrow")
        self.pane.send("C-c", target=window)

        def check(lines, code, flags):
            self.assertEqual(code, 255)
            self.assertIn("KEYS: 0 72", lines)
            for flag in ("icanon", "echo", "isig", "ixon"):
                self.assertIn(flag, flags)

        self.wait_exit(check)

    def test_headless_keeps_waiting_until_a_signal(self):
        self.pane.run("%s --local=none; echo EXIT=$?; stty -a" % PROBE)
        pid = processes.child_named(self.pane.pid(), "console_probe")
        # Its handlers are in place once it waits for a key.
        processes.wait_reading_again(pid, 0, "the probe's wait for a key")
        self.pane.type("q")  # no local keyboard: only echoed by the terminal
        os.kill(pid, signal.SIGTERM)

        def check(lines, code, flags):
            self.assertEqual(code, 1)
            self.assertIn("Ended by SIGTERM", lines)
            self.assertIn("KEYS:", "\n".join(lines))
            self.assertNotIn("113", "\n".join(lines))
            self.assertNotIn("READY", "\n".join(lines))

        self.wait_exit(check)


if __name__ == "__main__":
    unittest.main()
