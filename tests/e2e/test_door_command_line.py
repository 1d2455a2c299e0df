"""mivonews's command line: usage, version, --render, and bad options, which
give one line naming them and exit code 2 before anything is drawn."""
import os
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import programs  # noqa: E402
from fixtures import E2ETestCase  # noqa: E402


def run(*args, **kw):
    return subprocess.run([programs.MIVONEWS] + list(args), capture_output=True, timeout=30,
                          stdin=subprocess.DEVNULL, **kw)


class CommandLineTest(E2ETestCase):
    def test_help_and_version(self):
        r = run("--help")
        self.assertEqual(r.returncode, 0)
        for word in (b"mivonews DIR", b"mivonews !", b"--link=", b"--local=", b"--speaker=",
                     b"--render"):
            self.assertIn(word, r.stdout)
        r = run("--version")
        self.assertEqual(r.returncode, 0)
        self.assertIn("Mivo-News v1.2\u00df2".encode(), r.stdout)

    BAD = [
        (["--bogus"], b"--bogus"),
        (["--link=fd:3"], b"--link=fd:3"),  # options come after DIR or !
        (["DIR", "--bogus"], b"--bogus"),
        (["DIR", "--link"], b"--link"),
        (["DIR", "--link=telnet"], b"--link=telnet"),
        (["DIR", "--link=fd:x"], b"--link=fd:x"),
        (["DIR", "--link=serial:"], b"--link=serial:"),
        (["DIR", "--link=fd:99999999999"], b"--link=fd:99999999999"),
        # A bad option is told as such, even beside a link that would fail.
        (["DIR", "--link=fd:97", "--speaker=organ"], b"organ"),
        (["DIR", "--link=fd:97", "--speaker=wav:"], b"--speaker=wav:"),
        (["!", "--local="], b"--local="),
        (["!", "--local=/nonexistent/tty"], b"--local=/nonexistent/tty"),
        (["!", "--speaker=organ", "--local=none"], b"organ"),
        (["--render"], b"--render"),
        (["--render", "x.ans", "--format=pdf"], b"--format=pdf"),
    ]

    def test_bad_options_give_one_line_and_exit_code_2(self):
        for args, named in self.BAD:
            with self.subTest(args=args):
                r = run(*args)
                self.assertEqual(r.returncode, 2, r.stderr)
                self.assertEqual(r.stdout, b"", "nothing drawn")
                lines = r.stderr.decode().strip().splitlines()
                self.assertEqual(len(lines), 1, r.stderr)
                self.assertIn(named.decode(), lines[0])

    def test_a_link_descriptor_that_is_not_open_gives_exit_code_1(self):
        d = self.door_dir()
        r = run(d, "--link=fd:97", "--local=none", "--speaker=none")
        self.assertEqual(r.returncode, 1)
        self.assertEqual(len(r.stderr.decode().strip().splitlines()), 1, r.stderr)

    def test_render_prints_a_page_as_the_door_draws_it(self):
        page = os.path.join(self.temp_dir(), "page.ans")
        with open(page, "wb") as f:
            f.write(b"\x1b[2;3H\x1b[1;33mHi\xfe\x1a not shown")
        text = run("--render", page, "--format=text")
        self.assertEqual(text.returncode, 0, text.stderr)
        lines = text.stdout.decode().split("\n")
        self.assertEqual(lines[1], "  Hi\u25a0")
        self.assertNotIn("not shown", text.stdout.decode())
        cells = run("--render", page)
        self.assertEqual(cells.returncode, 0, cells.stderr)
        row2 = cells.stdout.decode().split("\n")[1].split(" ")
        self.assertEqual(row2[2:5], ["480E", "690E", "FE0E"])
        self.assertIn("cursor 6 2 attr 0E", cells.stdout.decode())

    def test_render_of_an_unreadable_file_is_a_clear_error(self):
        r = run("--render", "/nonexistent/page.ans")
        self.assertNotEqual(r.returncode, 0)
        self.assertIn(b"/nonexistent/page.ans", r.stderr)
        self.assertEqual(r.stdout, b"")


if __name__ == "__main__":
    unittest.main()
