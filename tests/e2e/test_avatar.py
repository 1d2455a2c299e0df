"""AVATAR for callers without it: the real door on a socketpair with
--charset=utf8 sends the demo's AVATAR page as ANSI (no AVATAR command byte
reaches the caller), and an independent terminal (libvterm) fed what the
caller received shows the page as `mivonews --render --format=cells` does,
cell by cell; with --avatar=pass the page's bytes go as they are."""
import os
import shutil
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import programs  # noqa: E402
import render_util  # noqa: E402
from fixtures import E2ETestCase  # noqa: E402

QUIET = ("--local=none", "--speaker=none")
PAGE = os.path.join(programs.DEMO_DIR, "MVO3.Ans")


def terminal_cells(stream):
    """Rows 1-24 of libvterm after stream, as (code point, fg, bg, blink)."""
    done = subprocess.run([programs.VTERM_CELLS], input=stream, capture_output=True, timeout=60)
    assert done.returncode == 0, done.stderr
    return [[tuple(int(v, 16) if i == 0 else int(v) for i, v in enumerate(t.split(",")))
             for t in line.split(" ")] for line in done.stdout.decode().splitlines()]


def differences(mirror, terminal):
    """Where the terminal differs from the rendered cells: a blank cell by its
    glyph and background, any other also by its foreground and blink."""
    out = []
    for r in range(24):
        for c in range(80):
            code, attr = mirror[r][c]
            blank = code in (0x00, 0x20)
            want = (0x20 if blank else ord(render_util.glyph_char(code)), attr & 15,
                    (attr >> 4) & 7, attr >> 7)
            got = terminal[r][c]
            if got[0] != want[0] or got[2] != want[2] or (not blank and got != want):
                out.append("row %d col %d: %r != %r" % (r + 1, c + 1, got, want))
    return out[:10]


@unittest.skipUnless(os.path.exists(programs.VTERM_CELLS), "libvterm's tool is needed")
class AvatarToAnsiTest(E2ETestCase):
    def page_session(self, *options):
        """The caller's bytes of a session whose one page is the demo's
        AVATAR page: everything up to the page line's cursor position."""
        d = self.door_dir(pages=())
        shutil.copy(PAGE, os.path.join(d, "MVO1.Ans"))
        door = self.door(d, *QUIET, *options)
        seen = door.caller.read_until(b"Page (1) of (1)")
        return seen[:seen.rindex(b"\x1b[1;5H", 0, seen.index(b"Page (1) of (1)"))]

    def test_a_utf8_caller_gets_ansi_that_draws_the_mirror(self):
        stream = self.page_session("--charset=utf8")
        self.assertNotIn(b"\x16", stream)
        self.assertNotIn(b"\x19", stream)
        mirror = render_util.cells_of(PAGE)
        self.assertEqual(differences(mirror, terminal_cells(stream)), [])

    def test_pass_sends_the_page_as_it_is(self):
        with open(PAGE, "rb") as f:
            page = f.read().split(b"\x1a")[0]
        self.assertIn(page, self.page_session("--charset=cp437"))
        self.assertIn(page, self.page_session("--charset=cp437", "--avatar=pass"))
        translated = self.page_session("--charset=cp437", "--avatar=ansi")
        self.assertNotIn(b"\x16", translated)
        self.assertIn(b"\xcd" * 62, translated)  # the box's ^Y repeats, in CP437


if __name__ == "__main__":
    unittest.main()
