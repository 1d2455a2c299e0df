"""UTF-8 callers: the door on --listen with --charset=utf8 and auto, the stock
telnet client in a UTF-8 tmux, the door's own mirror in another: rows 1-24 of
the two screens agree cell by cell (glyph, colours) on the demo's pages 1 and
2 and on both closing screens."""
import os
import re
import shutil
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import h5_util  # noqa: E402
import h7_util as u  # noqa: E402
import telnet_util as t  # noqa: E402


def demo_door_dir():
    d = u.make_door_dir(pages=())
    for name in ("MVO1.Ans", "MVO2.Ans", "MVO3.Ans", "MVO4.Ans", "Endnews.ans", "Endmivo.ans"):
        shutil.copy(os.path.join(u.SOURCE_DIR, "demo", name), d)
    return d


def screen(pane):
    """Rows 1-24 as (glyph, foreground, background), with a terminal's
    default colours read as the PC's white on black and a blank's
    foreground left out (it shows nothing)."""
    rows = h5_util.parse_cells(pane.tmux("capture-pane", "-p", "-e", "-N", "-t", "c"))[:24]
    out = []
    for row in rows:
        cells = []
        for ch, fg, bg in (row + [(" ", None, None)] * 80)[:80]:
            fg = 7 if fg is None else fg
            bg = 0 if bg is None else bg
            cells.append((ch, None if ch == " " else fg, bg))
        out.append(cells)
    return out


def differences(a, b):
    return ["row %d col %d: %r != %r" % (r + 1, c + 1, a[r][c], b[r][c])
            for r in range(24) for c in range(80) if a[r][c] != b[r][c]][:10]


@unittest.skipUnless(shutil.which("tmux") and shutil.which("telnet"), "tmux and telnet needed")
class Utf8CallerTest(unittest.TestCase):
    def start(self, charset):
        self.dir = demo_door_dir()
        self.addCleanup(u.remove_dir, self.dir)
        self.sysop = t.ClientPane()
        self.addCleanup(self.sysop.close)
        err = os.path.join(self.sysop.dir, "door.err")
        self.sysop.run("%s %s --listen=127.0.0.1:0 --speaker=none --charset=%s 2>%s"
                       % (u.MIVONEWS, self.dir, charset, err))
        line = self.sysop.wait_for(lambda: self.listening(err), "the listening line")
        port = int(line.rsplit(":", 1)[1])
        self.caller = t.ClientPane()
        self.addCleanup(self.caller.close)
        self.caller.run("telnet 127.0.0.1 %d" % port)

    @staticmethod
    def listening(path):
        try:
            with open(path) as f:
                m = re.search(r"listening on \S+:\d+", f.read())
            return m and m.group(0)
        except FileNotFoundError:
            return None

    def assert_same_screens(self, marker):
        """Waits until the caller's screen shows marker and equals the mirror."""
        def same():
            if not any(marker in l for l in self.caller.text()[:24]):
                return False
            return screen(self.caller) == screen(self.sysop)
        try:
            self.caller.wait_for(same, "the caller's screen to equal the mirror at " + marker)
        except AssertionError:
            self.fail("%s: %s" % (marker, differences(screen(self.caller), screen(self.sysop))))

    def key(self, name):
        self.caller.keys(name)

    def session(self, charset):
        self.start(charset)
        self.assert_same_screens("Page (1) of (4)")
        self.key("Enter")
        self.assert_same_screens("Page (2) of (4)")
        # Right twice: Exit.
        self.key("C")
        self.key("C")
        self.key("Enter")
        self.assert_same_screens("by Mivo-Productions")
        self.assertIn("Mivo-News v1.2\u00df2", "\n".join(self.caller.text()))
        self.caller.wait_for(lambda: self.sysop.exited() is not None, "the door's end")
        self.assertEqual(self.sysop.exited(), 0)

    def test_utf8(self):
        self.session("utf8")

    def test_auto(self):
        self.session("auto")

    def test_utf8_to_the_end_of_the_pages(self):
        self.start("utf8")
        for page in (1, 2, 3):
            self.caller.wait_for(lambda: any("Page (%d) of (4)" % page in l
                                             for l in self.caller.text()), "page %d" % page)
            self.key("Enter")
        self.caller.wait_for(lambda: any("Page (4) of (4)" in l for l in self.caller.text()),
                             "page 4", timeout=60)
        self.key("Enter")
        self.assert_same_screens("End of The NewsPages")
        self.caller.wait_for(lambda: self.sysop.exited() is not None, "the door's end", timeout=60)
        self.assertEqual(self.sysop.exited(), 0)


if __name__ == "__main__":
    unittest.main()
