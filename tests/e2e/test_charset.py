"""UTF-8 callers: the door on --listen with --charset=utf8 and auto, the stock
telnet client in a UTF-8 tmux, the door's own mirror in another: rows 1-24 of
the two screens agree cell by cell (glyph, colours) on the demo's pages 1, 2
and 3 (AVATAR, which the door turns into ANSI for a UTF-8 caller) and on both
closing screens."""
import os
import re
import shutil
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import programs  # noqa: E402
import telnet_util as t  # noqa: E402
from fixtures import E2ETestCase  # noqa: E402
from tmux_pane import have_tmux  # noqa: E402
from waiting import eventually  # noqa: E402


def screen(pane):
    """Rows 1-24 as (glyph, foreground, background), with a terminal's
    default colours read as the PC's white on black and a blank's
    foreground left out (it shows nothing)."""
    rows = pane.pc_cells()[:24]
    out = []
    for row in rows:
        cells = []
        for ch, fg, bg in (row + [(" ", None, None)] * 80)[:80]:
            fg = 7 if fg is None else fg
            bg = 0 if bg is None else bg
            cells.append((ch, None if ch == " " else fg, bg))
        out.append(cells)
    return out


# What the telnet client itself prints when the door has ended the session:
# not the door's output, and on no mirror.
TELNET_CLOSED = "Connection closed by foreign host."


def without_telnet_closed(rows):
    blank = [(" ", None, 0)] * 80
    return [blank if "".join(ch for ch, _, _ in row).strip() == TELNET_CLOSED else row
            for row in rows]


def differences(a, b):
    return ["row %d col %d: %r != %r" % (r + 1, c + 1, a[r][c], b[r][c])
            for r in range(24) for c in range(80) if a[r][c] != b[r][c]][:10]


@unittest.skipUnless(have_tmux() and shutil.which("telnet"), "tmux and telnet needed")
class Utf8CallerTest(E2ETestCase):
    def demo_door_dir(self):
        d = self.door_dir(pages=())
        for name in ("MVO1.Ans", "MVO2.Ans", "MVO3.Ans", "MVO4.Ans", "Endnews.ans",
                     "Endmivo.ans"):
            shutil.copy(os.path.join(programs.DEMO_DIR, name), d)
        return d

    def start(self, charset):
        self.dir = self.demo_door_dir()
        self.sysop = self.pane()
        err = os.path.join(self.temp_dir(), "door.err")
        self.sysop.run("%s %s --listen=127.0.0.1:0 --speaker=none --charset=%s 2>%s"
                       % (programs.MIVONEWS, self.dir, charset, err), record_exit=True)
        line = eventually(lambda: self.listening(err), "the listening line",
                          describe=lambda: "\n".join(self.sysop.capture()))
        port = int(line.rsplit(":", 1)[1])
        self.caller = t.telnet_client(self, port, keep_screen=True)

    @staticmethod
    def listening(path):
        try:
            with open(path) as f:
                m = re.search(r"listening on \S+:\d+", f.read())
        except FileNotFoundError:
            return False
        return m.group(0) if m else False

    def assert_same_screens(self, *markers):
        """Waits until the caller's screen shows each of markers and equals
        the mirror."""
        def same():
            lines = self.caller.capture()[:24]
            if not all(any(marker in l for l in lines) for marker in markers):
                return False
            # The door may already have ended when the closing screen is read:
            # the client's own last line is no part of it.
            return without_telnet_closed(screen(self.caller)) == screen(self.sysop)
        what = " and ".join(markers)
        try:
            # The closing title animates on both screens: they agree once it ends,
            # which on a loaded machine can take a while.
            eventually(same, "the caller's screen to equal the mirror at " + what, 40)
        except AssertionError:
            self.fail("%s: %s" % (what, differences(without_telnet_closed(screen(self.caller)),
                                                    screen(self.sysop))))

    def key(self, name):
        self.caller.send(name)

    def session(self, charset):
        self.start(charset)
        self.assert_same_screens("Page (1) of (4)")
        self.key("Enter")
        self.assert_same_screens("Page (2) of (4)")
        # Right twice: Exit.
        self.key("C")
        self.key("C")
        self.key("Enter")
        self.assert_same_screens("by Mivo-Productions", "Mivo-News v1.2\u00df2")
        self.assertIn("Mivo-News v1.2\u00df2", "\n".join(self.caller.capture()))
        self.assertEqual(self.sysop.exit_code(), 0)

    def test_utf8(self):
        self.session("utf8")

    def test_auto(self):
        self.session("auto")

    def test_utf8_to_the_end_of_the_pages(self):
        self.start("utf8")
        for page in (1, 2, 3):
            self.caller.wait_for_text("Page (%d) of (4)" % page)
            if page == 3:  # AVATAR, sent as ANSI to a UTF-8 caller
                self.assert_same_screens("Page (3) of (4)", "AVATAR codes")
            self.key("Enter")
        self.caller.wait_for_text("Page (4) of (4)", timeout=60)
        self.key("Enter")
        self.assert_same_screens("End of The NewsPages")
        self.assertEqual(self.sysop.exit_code(timeout=60), 0)


if __name__ == "__main__":
    unittest.main()
