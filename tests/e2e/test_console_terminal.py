"""The sysop's terminal: the mirror of the console grid in a real terminal
(tmux), the keyboard's PC codes, Ctrl-Break, and the terminal's state after
every way out."""

import os
import re
import stat
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import h1_util  # noqa: E402

# A key typed while the probe does not read it is echoed in front of the line.
EXIT_LINE = re.compile(r"EXIT=(\d+)")

BUILD = os.environ.get("MIVO_BUILD_DIR", "build")
PROBE = os.path.join(BUILD, "tests", "console_probe")

CONTROL_GLYPHS = (" \u263a\u263b\u2665\u2666\u2663\u2660\u2022\u25d8\u25cb\u25d9\u2642"
                  "\u2640\u266a\u266b\u263c\u25ba\u25c4\u2195\u203c\u00b6\u00a7\u25ac"
                  "\u21a8\u2191\u2193\u2192\u2190\u221f\u2194\u25b2\u25bc\u2302")
PC_TO_ANSI = [0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15]


@unittest.skipUnless(h1_util.have_tmux(), "needs tmux")
class TerminalTestCase(unittest.TestCase):
    TERM = "tmux-256color"

    def setUp(self):
        self.pane = h1_util.TmuxPane(term=self.TERM)
        self.addCleanup(self.pane.close)
        self.pane.wait_for_text("$")

    def start_probe(self, *args):
        self.pane.run("%s %s; echo EXIT=$?; stty -a" % (PROBE, " ".join(args)))
        return self.pane.wait_for_text("READY")

    def wait_exit(self):
        """The exit code, the screen after the end, and the stty words."""
        lines = self.pane.wait_for(
            # "extproc" is on the last line of `stty -a`: the flags are all there.
            lambda ls: any(EXIT_LINE.search(l) for l in ls) and any("extproc" in l for l in ls),
            "the probe's end and stty")
        code = next(int(m.group(1)) for m in map(EXIT_LINE.search, lines) if m)
        return code, lines, h1_util.stty_flags(lines)

    def assert_terminal_normal(self, flags):
        for flag in ("icanon", "echo", "isig", "ixon", "icrnl", "-noflsh"):
            self.assertIn(flag, flags)
        state = self.pane.display("#{alternate_on} #{cursor_flag} #{keypad_cursor_flag} "
                                  "#{keypad_flag}")
        self.assertEqual(state, "0 1 0 0", "alternate screen, cursor, keypad modes")


class MirrorTest(TerminalTestCase):
    def test_glyphs_colours_blink_and_cursor(self):
        lines = self.start_probe()
        self.assertEqual(lines[0].rstrip(), "\u2554" + "\u2550" * 8 + "\u2557")
        self.assertEqual(lines[1].rstrip(), "\u2551 Box    \u2551")
        self.assertEqual(lines[2].rstrip(), "\u255a" + "\u2550" * 8 + "\u255d")
        self.assertEqual(lines[4].rstrip(), "\u2591\u2592\u2593\u2588")
        self.assertEqual(lines[5][:33], CONTROL_GLYPHS)
        self.assertEqual(lines[6][:64], bytes(range(128, 192)).decode("cp437"))
        self.assertEqual(lines[7][:64], bytes(range(192, 256)).decode("cp437"))
        self.assertEqual(lines[24][:5], "READY")
        self.assertEqual(lines[24][79], "#", "the bottom-right cell is drawn")
        self.assertEqual(lines[24][80:].strip(), "", "nothing beyond the 80 columns")
        self.assertEqual(self.pane.display("#{cursor_x} #{cursor_y}"), "39 19")

        coloured = h1_util.sgr_screen(self.pane.capture(escapes=True))
        foregrounds = coloured[9][:16]
        self.assertEqual(foregrounds,
                         [(chr(ord("A") + pc), PC_TO_ANSI[pc], 0, False) for pc in range(16)])
        backgrounds = coloured[10][:8]
        self.assertEqual(backgrounds,
                         [(chr(ord("a") + pc), 7, PC_TO_ANSI[pc], False) for pc in range(8)])
        # Attribute 9Eh: blink, bright yellow on blue.
        self.assertEqual(coloured[11][:2],
                         [("Z", 11, 4, True), (" ", 7, 0, False)])

        self.pane.type("q")
        code, after, flags = self.wait_exit()
        self.assertEqual(code, 0)
        self.assertIn("KEYS: 113", after)
        self.assert_terminal_normal(flags)


    def test_mirror_follows_the_terminal_size_without_a_key(self):
        self.start_probe()
        self.pane.resize(60, 22)
        lines = self.pane.wait_for(lambda ls: len(ls) >= 22 and len(ls[0]) == 60
                                   and ls[6].startswith("\u00c7"), "the narrow mirror")
        self.assertEqual(lines[6], bytes(range(128, 188)).decode("cp437"))
        self.pane.resize(100, 30)
        lines = self.pane.wait_for(lambda ls: ls[24].startswith("READY"), "the full mirror")
        self.assertEqual(lines[7][:64], bytes(range(192, 256)).decode("cp437"))
        self.assertEqual(self.pane.display("#{cursor_x} #{cursor_y}"), "39 19")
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
        code, after, flags = self.wait_exit()
        self.assertEqual(code, 0)
        expected = ("0 72 0 80 0 75 0 77 0 59 0 68 0 133 0 134 0 71 0 79 0 73 0 81 0 82 0 83 "
                    "8 9 13 19 26 28 27 130 176 97 113")
        self.assertIn("KEYS: " + expected, after)
        self.assert_terminal_normal(flags)

    def test_ctrl_c_is_the_key_3_with_break_checking_off(self):
        self.start_probe("--no-break")
        self.pane.send("C-c", "x", "q")
        code, after, flags = self.wait_exit()
        self.assertEqual(code, 0)
        self.assertIn("KEYS: 3 120 113", after)
        self.assert_terminal_normal(flags)


class WaysOutTest(TerminalTestCase):
    def test_ctrl_break_ends_with_255(self):
        self.start_probe()
        self.pane.send("C-c")
        code, after, flags = self.wait_exit()
        self.assertEqual(code, 255)
        self.assertIn("KEYS:", after, "the program's end hooks ran")
        self.assert_terminal_normal(flags)

    def test_end_signals_restore_the_terminal_and_give_1(self):
        for signal_name, line in (("TERM", "Ended by SIGTERM"),
                                  ("HUP", "Caller hung up (SIGHUP)")):
            with self.subTest(signal_name):
                self.pane.run("clear")
                self.start_probe()
                pid = self.pane.child_pid("console_probe")
                os.kill(pid, getattr(__import__("signal"), "SIG" + signal_name))
                code, after, flags = self.wait_exit()
                self.assertEqual(code, 1)
                self.assertIn(line, after)
                self.assert_terminal_normal(flags)

    def test_run_time_error_line_comes_after_the_restore(self):
        self.start_probe()
        self.pane.type("e")
        code, after, flags = self.wait_exit()
        self.assertEqual(code, 5)
        self.assertIn("Runtime error 005", after)
        self.assert_terminal_normal(flags)

    def test_child_program_gets_the_terminal_in_normal_mode(self):
        with tempfile.TemporaryDirectory() as tmp:
            script = os.path.join(tmp, "child.sh")
            report = os.path.join(tmp, "stty.txt")
            with open(script, "w") as f:
                f.write("#!/bin/sh\nstty -a > %s\n" % report)
            os.chmod(script, stat.S_IRWXU)
            self.start_probe("--child=" + script)
            self.pane.type("s")
            self.pane.wait_for(lambda ls: os.path.exists(report) and os.path.getsize(report),
                               "the child's report")
            # The mirror comes back, in full, once the child has ended.
            self.pane.type("x")
            lines = self.pane.wait_for_text("READY")
            self.assertEqual(lines[1].rstrip(), "\u2551 Box    \u2551")
            self.assertEqual(self.pane.display("#{alternate_on} #{cursor_x} #{cursor_y}"),
                             "1 39 19")
            with open(report) as f:
                child_flags = h1_util.stty_flags(f.read().split("\n"))
            self.assertIn("icanon", child_flags)
            self.assertIn("echo", child_flags)
            self.pane.type("q")
            code, after, flags = self.wait_exit()
            self.assertEqual(code, 0)
            self.assertIn("KEYS: 115 120 113", after)
            self.assert_terminal_normal(flags)


class OtherTerminalsTest(TerminalTestCase):
    def test_terminal_device_shows_the_mirror_and_takes_keys(self):
        with tempfile.TemporaryDirectory() as tmp:
            tty_file = os.path.join(tmp, "tty")
            window = self.pane.new_window("sh -c 'tty > %s.tmp; mv %s.tmp %s; exec sleep 600'"
                                          % (tty_file, tty_file, tty_file))
            self.pane.wait_for(lambda ls: os.path.exists(tty_file), "the second terminal")
            with open(tty_file) as f:
                device = f.read().strip()
            self.pane.run("%s --local=%s; echo EXIT=$?; stty -a -F %s"
                          % (PROBE, device, device))
            lines = self.pane.wait_for_text("READY", target=window)
            self.assertEqual(lines[1].rstrip(), "\u2551 Box    \u2551")
            self.assertEqual(self.pane.display("#{cursor_x} #{cursor_y}", target=window),
                             "39 19")
            # Ctrl-C typed there is Ctrl-Break (we are not in that terminal's
            # session, so it arrives as the byte 3).
            self.pane.send("Up", target=window)
            self.pane.send("C-c", target=window)
            code, after, flags = self.wait_exit()
            self.assertEqual(code, 255)
            self.assertIn("KEYS: 0 72", after)
            for flag in ("icanon", "echo", "isig", "ixon"):
                self.assertIn(flag, flags)

    def test_headless_keeps_waiting_until_a_signal(self):
        self.pane.run("%s --local=none; echo EXIT=$?; stty -a" % PROBE)
        pid = self.pane.child_pid("console_probe")
        self.pane.type("q")  # no local keyboard: only echoed by the terminal
        os.kill(pid, __import__("signal").SIGTERM)
        code, after, _ = self.wait_exit()
        self.assertEqual(code, 1)
        self.assertIn("Ended by SIGTERM", after)
        self.assertIn("KEYS:", "\n".join(after))
        self.assertNotIn("113", "\n".join(after))
        self.assertNotIn("READY", "\n".join(after))


if __name__ == "__main__":
    unittest.main()
