"""setup end to end: the real program at a tmux terminal, in an empty
directory, checked by its screen, its colours, the files it leaves and its
exit code."""

import os
import shlex
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from fixtures import E2ETestCase  # noqa: E402
from programs import SETUP  # noqa: E402
from setup_screen import (BLOCK, BOTTOM_LEFT, BOTTOM_RIGHT, FILL, GAMMA, H_EDGE, TOP_LEFT,  # noqa: E402
                          TOP_RIGHT, V_EDGE, start_setup)
from tmux_pane import shell_env  # noqa: E402
from waiting import eventually  # noqa: E402

DEFAULT_CFG = b"C:\\BBS\\DORINFO1.DEF\r\nC:\\MIVO\\MIVONEWS\r\n"
DEFAULT_LCL = b"C:\\MIVO\\MIVONEWS\\MIVONEWS.LCL\r\nC:\\MIVO\\MIVONEWS\r\n"
FIRST_FIELD_ROW, SECOND_FIELD_ROW, FIELD_COLUMN = 11, 15, 12

# Sets a file-size limit with SIGXFSZ ignored, then becomes the program.
LIMIT_WRAPPER = ("import os, resource, signal, sys; "
                 "resource.setrlimit(resource.RLIMIT_FSIZE, (10, 10)); "
                 "signal.signal(signal.SIGXFSZ, signal.SIG_IGN); "
                 "os.execv(sys.argv[1], sys.argv[1:])")


class SetupAtTheTerminal(E2ETestCase):
    def setUp(self):
        self.dir = self.temp_dir("mivo-setup-")

    def start(self, env=None, wrapper="", log=False):
        self.tmux = self.pane(cwd=self.dir, env=shell_env(**(env or {})))
        if log:
            self.tmux.log_output()
        return start_setup(self.tmux, wrapper)

    def finish(self, expected_code=0):
        code = self.tmux.exit_code()
        self.assertEqual(code, expected_code, "\n".join(self.tmux.capture()))

    def wait_logged(self, *texts):
        """Waits for the pane's log to hold each of texts: tmux passes on what
        the pane receives in its own time."""
        def logged():
            for text in texts:
                self.assertIn(text, self.tmux.logged())

        eventually(logged, "%r in the pane's log" % (texts,))

    def write(self, name, data):
        with open(os.path.join(self.dir, name), "wb") as f:
            f.write(data)

    def read(self, name):
        with open(os.path.join(self.dir, name), "rb") as f:
            return f.read()

    def names(self):
        return sorted(os.listdir(self.dir))

    def field(self, lines, row):
        return lines[row - 1][FIELD_COLUMN - 1:FIELD_COLUMN + 50]

    def wait_field(self, row, text, cursor=None):
        """Waits for the field on row to read text (and the cursor to stand
        at cursor, if given)."""
        expected = text + " " * (51 - len(text))

        def shown(lines):
            self.assertEqual(self.field(lines, row), expected)
            if cursor:
                self.assertEqual(self.tmux.cursor(), cursor)

        return self.tmux.wait_for(shown, "field on row %d to read %r" % (row, text))

    # --- The screen ---

    def test_defaults_form_and_files(self):
        self.start()
        grey_on_black = {(7, 0), (7, None), (None, 0), (None, None)}

        def form(lines):
            self.assertEqual(self.field(lines, FIRST_FIELD_ROW),
                             "C:\\BBS\\DORINFO1.DEF" + " " * 32)
            self.assertEqual(len(lines[0]), 80)

            def at(column, row):
                return lines[row - 1][column - 1]

            # The three boxes with their corners and shadows, on the fill.
            for x, y, w, h in ((5, 2, 70, 2), (10, 8, 60, 9), (20, 21, 40, 2)):
                self.assertEqual(at(x, y) + at(x + w, y) + at(x, y + h) + at(x + w, y + h),
                                 TOP_LEFT + TOP_RIGHT + BOTTOM_LEFT + BOTTOM_RIGHT)
                self.assertEqual(lines[y - 1][x:x + w - 1], H_EDGE * (w - 1))
                self.assertEqual(at(x, y + 1) + at(x + w, y + 1), V_EDGE * 2)
                self.assertEqual(lines[y + h][x + 1:x + w + 2], BLOCK * (w + 1))
                self.assertEqual(at(x + 1, y + h + 1) + at(x + w + 3, y + h + 1), FILL * 2)
                for r in range(y + 1, y + h + 2):
                    self.assertEqual(at(x + w + 1, r) + at(x + w + 2, r), BLOCK * 2)
                self.assertEqual(at(x + w + 1, y), FILL)
            self.assertEqual(lines[0], FILL * 80)
            self.assertEqual(lines[24], FILL * 80)

            title = lines[2][6:74]
            self.assertTrue(title.startswith(" Configuratie van Mivo-News   "), title)
            self.assertNotEqual(title[30], " ")  # the credit follows the three blanks
            texts = {9: "Geef de path + filenaam van de DORINFO#.DEF op",
                     10: "bv. C:\\BBS\\DORINFO1.DEF",
                     13: "Geef hieronder de path op waar Mivo-News in ge-",
                     14: "installeerd is."}
            for row, text in texts.items():
                self.assertEqual(lines[row - 1][11:11 + len(text)], text)
            self.assertEqual(lines[21][29:45], "Mivo-News v1.2" + GAMMA + "2")
            self.assertEqual(self.field(lines, SECOND_FIELD_ROW), " " * 51)
            self.assertEqual(self.tmux.cursor(), (FIELD_COLUMN + 19, FIRST_FIELD_ROW))

            # Colours, as PC numbers (foreground, background).
            cells = self.tmux.pc_cells()

            def colour(column, row):
                _, fg, bg = cells[row - 1][column - 1]
                return fg, bg

            self.assertIn(colour(1, 1), grey_on_black)
            self.assertIn(colour(80, 25), grey_on_black)
            self.assertEqual(colour(5, 2), (15, 1))    # frame white on blue
            self.assertEqual(colour(7, 5)[1], 1)        # shadow black on blue
            self.assertIn(colour(7, 5)[0], (0, None))
            self.assertEqual(colour(8, 3), (15, 1))    # title
            self.assertEqual(colour(12, 9), (15, 1))
            self.assertEqual(colour(30, 22), (11, 1))  # version light cyan
            self.assertEqual(colour(44, 22), (11, 1))  # ... its gamma
            self.assertEqual(colour(12, 11), (14, 7))  # first field yellow on light grey
            self.assertEqual(colour(62, 11), (14, 7))
            self.assertEqual(colour(12, 15), (14, 7))  # second field's bar
            self.assertEqual(colour(62, 15), (14, 7))
            self.assertEqual(colour(63, 15)[1], 1)

        self.tmux.wait_for(form, "the whole form with the defaults")

        self.tmux.send("Enter")
        self.wait_field(SECOND_FIELD_ROW, "C:\\MIVO\\MIVONEWS")
        self.tmux.send("Enter")
        self.finish(0)
        self.assertEqual(self.read("MIVONEWS.CFG"), DEFAULT_CFG)
        self.assertEqual(self.read("MIVONEWS.LCL"), DEFAULT_LCL)
        self.assertEqual(self.names(), ["MIVONEWS.CFG", "MIVONEWS.LCL"])

        def closing(lines):
            self.assertEqual(lines[0].rstrip(), "Setup is klaar, u kunt Mivo-News nu gebruiken.")
            self.assertEqual(lines[1].rstrip(),
                             "Start hem lokaal op door \"MIVONEWS !\" te typen.")
            cells = self.tmux.pc_cells()
            self.assertIn(cells[0][0][1:], grey_on_black)
            self.assertEqual(cells[1][0][1], 15)

        self.tmux.wait_for(closing, "the closing lines")

    def test_typing_backspace_full_field_and_keys_that_add_nothing(self):
        self.start()
        self.wait_field(FIRST_FIELD_ROW, "C:\\BBS\\DORINFO1.DEF")
        self.tmux.send(*(["BSpace"] * 11))
        self.wait_field(FIRST_FIELD_ROW, "C:\\BBS\\D")
        self.tmux.send("Up", "Left", "F1", "Escape", "Tab", "C-a")
        self.tmux.type("OOR.SYS")
        self.wait_field(FIRST_FIELD_ROW, "C:\\BBS\\DOOR.SYS")
        self.tmux.send("Enter")
        self.wait_field(SECOND_FIELD_ROW, "C:\\MIVO\\MIVONEWS")
        # 16 + 44 characters into a field of 50: the last ten are dropped.
        self.tmux.type("\\" + "abcdefghij" * 4 + "XYZ")
        full = "C:\\MIVO\\MIVONEWS\\" + ("abcdefghij" * 4)[:33]
        self.wait_field(SECOND_FIELD_ROW, full, cursor=(FIELD_COLUMN + 50, SECOND_FIELD_ROW))
        self.tmux.send("Down", "BSpace")
        self.wait_field(SECOND_FIELD_ROW, full[:-1])
        self.tmux.send("Enter")
        self.finish(0)
        self.assertEqual(self.read("MIVONEWS.CFG"),
                         b"C:\\BBS\\DOOR.SYS\r\n" + full[:-1].encode() + b"\r\n")
        self.assertEqual(self.read("MIVONEWS.LCL"),
                         full[:-1].encode() + b"\\MIVONEWS.LCL\r\n" + full[:-1].encode() + b"\r\n")

    # --- Existing files ---

    def test_one_line_configuration(self):
        self.write("Mivonews.cfg", b"D:\\BBS\\DORINFO3.DEF")
        self.start()
        self.wait_field(FIRST_FIELD_ROW, "D:\\BBS\\DORINFO3.DEF")
        self.tmux.send("Enter")
        # The second field's turn: its blank bar with the cursor at its start.
        self.wait_field(SECOND_FIELD_ROW, "", cursor=(FIELD_COLUMN, SECOND_FIELD_ROW))
        self.tmux.send("Enter")
        self.finish(0)
        self.assertEqual(self.read("Mivonews.cfg"), b"D:\\BBS\\DORINFO3.DEF\r\n\r\n")
        self.assertEqual(self.read("MIVONEWS.LCL"), b"\\MIVONEWS.LCL\r\n\r\n")
        self.assertEqual(self.names(), ["MIVONEWS.LCL", "Mivonews.cfg"])

    def test_old_local_file_in_other_case_is_replaced_not_doubled(self):
        self.write("Mivonews.lcl", b"old local file\r\n")
        self.start()
        self.tmux.send("Enter", "Enter")
        self.finish(0)
        lcl = [n for n in self.names() if n.upper() == "MIVONEWS.LCL"]
        self.assertEqual(len(lcl), 1, self.names())
        self.assertEqual(self.read(lcl[0]), DEFAULT_LCL)
        self.assertEqual(len(self.names()), 2, self.names())

    # --- The command interpreter ---

    def test_comspec_naming_a_missing_program(self):
        self.write("Mivonews.lcl", b"old local file\r\n")
        self.start(env={"COMSPEC": os.path.join(self.dir, "NOWHERE", "COMMAND.COM")}, log=True)
        self.tmux.send("Enter", "Enter")
        self.finish(0)
        self.wait_logged(b"Could not execute", b"COMMAND.COM")
        self.assertEqual(self.names(), ["MIVONEWS.CFG", "Mivonews.lcl"])
        self.assertEqual(self.read("MIVONEWS.CFG"), DEFAULT_CFG)
        self.assertEqual(self.read("Mivonews.lcl"), DEFAULT_LCL)

    def test_comspec_unset_uses_the_built_in_interpreter(self):
        # No old local file: the built-in DEL reports it and setup goes on.
        self.start(log=True)
        self.tmux.send("Enter", "Enter")
        self.finish(0)
        self.wait_logged(b"File not found")
        self.assertNotIn(b"Could not execute", self.tmux.logged())
        self.assertEqual(self.names(), ["MIVONEWS.CFG", "MIVONEWS.LCL"])

    def test_comspec_set_runs_that_program_with_the_tail(self):
        script = os.path.join(self.dir, "..", os.path.basename(self.dir) + "-shell.sh")
        record = script + ".args"
        with open(script, "w") as f:
            f.write("#!/bin/sh\nprintf '%%s|' \"$@\" > %s\nrm -f -- \"$3\"\n" % shlex.quote(record))
        os.chmod(script, 0o755)
        self.addCleanup(lambda: [os.remove(p) for p in (script, record) if os.path.exists(p)])
        self.write("mivonews.lcl", b"old\r\n")
        self.start(env={"COMSPEC": script})
        self.tmux.send("Enter", "Enter")
        self.finish(0)
        with open(record) as f:
            self.assertEqual(f.read(), "/C|Del|mivonews.lcl|")
        self.assertEqual(self.names(), ["MIVONEWS.CFG", "MIVONEWS.LCL"])
        self.assertEqual(self.read("MIVONEWS.LCL"), DEFAULT_LCL)

    # --- Failures ---

    def test_failed_write_is_a_run_time_error_and_keeps_the_old_files(self):
        old_cfg = b"C:\\OLD\\DORINFO1.DEF\r\nC:\\OLD\r\n"
        old_lcl = b"C:\\OLD\\MIVONEWS.LCL\r\nC:\\OLD\r\n"
        self.write("MIVONEWS.CFG", old_cfg)
        self.write("MIVONEWS.LCL", old_lcl)
        self.start(wrapper="%s -c %s " % (shlex.quote(sys.executable), shlex.quote(LIMIT_WRAPPER)))
        self.tmux.send("Enter", "Enter")
        self.finish(101)
        self.tmux.wait_for_text("Runtime error 101")
        self.assertEqual(self.read("MIVONEWS.CFG"), old_cfg)
        self.assertEqual(self.read("MIVONEWS.LCL"), old_lcl)
        self.assertEqual(self.names(), ["MIVONEWS.CFG", "MIVONEWS.LCL"])


class SetupCommandLine(E2ETestCase):
    def run_setup(self, *args, **kwargs):
        return subprocess.run([SETUP] + list(args), capture_output=True, timeout=20, **kwargs)

    def test_help(self):
        r = self.run_setup("--help", stdin=subprocess.DEVNULL)
        self.assertEqual(r.returncode, 0)
        self.assertIn(b"Usage: mivonews-setup", r.stdout)
        self.assertIn(b"MIVONEWS.CFG", r.stdout)

    def test_unknown_option(self):
        d = self.temp_dir()
        r = self.run_setup("--colour", cwd=d, stdin=subprocess.DEVNULL)
        self.assertEqual(r.returncode, 2)
        self.assertIn(b"--colour", r.stderr)
        self.assertEqual(r.stderr.count(b"\n"), 1)
        self.assertEqual(os.listdir(d), [])

    def test_without_a_terminal(self):
        d = self.temp_dir()
        r = self.run_setup(cwd=d, stdin=subprocess.DEVNULL)
        self.assertEqual(r.returncode, 2)
        self.assertIn(b"terminal", r.stderr)
        self.assertEqual(os.listdir(d), [])


if __name__ == "__main__":
    unittest.main()
