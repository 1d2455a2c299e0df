"""--format=html and the web edition in Debian's headless Chromium: a
screenshot of each page, with every cell's background and the foreground of
full blocks that do not blink in the colours its cells token says (the
browser's font is free, the colours are not), and the edition's links
followed in the browser from page 1 to the last page and the closing screens;
a page of pictures that mivonews-compose made, in the web edition."""
import collections
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import door_dirs  # noqa: E402
import programs  # noqa: E402
import render_util as r  # noqa: E402
from test_publish import DEMO_PAGES, Links, SCREENS, door_cells, door_screens  # noqa: E402
from test_render_png import CASES, DEMO, DEMO_PAGES as DEMO_FILES  # noqa: E402

try:
    from PIL import Image
except ImportError:  # python3-pil, from scripts/install-deps.sh
    Image = None

CHROMIUM = os.environ.get("MIVO_CHROMIUM") or shutil.which("chromium")

# Glyphs that may cover most of their cell in the browser's font (the shades,
# the inverse bullets, the blocks and the square), and the half blocks with a
# point of the half that shows the background.
SOLID = {0x08, 0x0A, 0xB0, 0xB1, 0xB2, 0xDB, 0xFE}
HALF_BACKGROUND = {0xDC: (4, 2), 0xDF: (4, 13), 0xDD: (6, 8), 0xDE: (1, 8)}


def browser(tmp, *args):
    """Headless Chromium on a new profile, without the network it cannot
    reach; as root only with its sandbox off."""
    profile = tempfile.mkdtemp(prefix="profile_", dir=tmp)
    argv = [CHROMIUM, "--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
            "--disable-background-networking", "--disable-component-update", "--disable-sync",
            "--user-data-dir=" + profile, "--hide-scrollbars", "--force-device-scale-factor=1"]
    if hasattr(os, "geteuid") and os.geteuid() == 0:
        argv.append("--no-sandbox")
    return subprocess.run(argv + list(args), capture_output=True, timeout=120,
                          stdin=subprocess.DEVNULL)


def screenshot(tmp, html_path):
    shot = os.path.join(tmp, os.path.basename(html_path) + ".png")
    done = browser(tmp, "--window-size=640,384", "--screenshot=" + shot,
                   "file://" + os.path.abspath(html_path))
    assert os.path.exists(shot), done.stderr.decode(errors="replace")[-2000:]
    return Image.open(shot).convert("RGB")


def dom(tmp, html_path):
    done = browser(tmp, "--dump-dom", "file://" + os.path.abspath(html_path))
    assert done.returncode == 0, done.stderr.decode(errors="replace")[-2000:]
    return done.stdout.decode()


def colour_mismatches(image, cells, limit=5):
    """Cells whose background, or whose full block's foreground, is not the
    colour of their attribute: (col, row, what, seen, wanted)."""
    px = image.load()
    bad = []
    for row in range(r.ROWS):
        for col in range(r.COLS):
            code, attr = cells[row][col]
            fg, bg = r.colours(attr)
            x0, y0 = col * r.CW, row * r.CH
            if code == r.FULL_BLOCK and not attr & 0x80:
                seen = {px[x0 + x, y0 + y] for x in range(1, 7) for y in range(2, 14)}
                if seen != {fg}:
                    bad.append((col + 1, row + 1, "foreground", seen, fg))
            if code in HALF_BACKGROUND:
                x, y = HALF_BACKGROUND[code]
                seen = px[x0 + x, y0 + y]
            elif code in SOLID:
                continue
            else:
                counts = collections.Counter(px[x0 + x, y0 + y]
                                             for x in range(r.CW) for y in range(r.CH))
                seen = counts.most_common(1)[0][0]
            if seen != bg:
                bad.append((col + 1, row + 1, "background", seen, bg))
            if len(bad) >= limit:
                break
    return bad


@unittest.skipIf(Image is None, "Pillow (python3-pil) is needed")
@unittest.skipIf(CHROMIUM is None, "Chromium (chromium) is needed")
class BrowserTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="mivo_html_")
        self.addCleanup(shutil.rmtree, self.tmp, True)

    def assert_page_shows_the_cells(self, page, cells):
        image = screenshot(self.tmp, page)
        self.assertEqual(image.size, (640, 384))
        self.assertEqual(colour_mismatches(image, cells), [])

    def render_html(self, path):
        out = os.path.join(self.tmp, os.path.basename(path) + ".html")
        done = r.run("--render", path, "--format=html", "--output=" + out)
        self.assertEqual(done.returncode, 0, done.stderr)
        return out

    def test_demo_pages_and_small_cases(self):
        pages = [os.path.join(DEMO, name) for name in DEMO_FILES]
        pages += [r.page_file(data, self.tmp) for _, data in CASES]
        for path in pages:
            with self.subTest(page=path):
                self.assert_page_shows_the_cells(self.render_html(path), r.cells_of(path))

    def test_the_page_is_self_contained(self):
        with open(self.render_html(os.path.join(DEMO, "MVO1.Ans")), encoding="utf-8") as f:
            page = f.read()
        self.assertTrue(page.startswith("<!DOCTYPE html>"))
        for outside in ("src=", "href=", "url(", "@import"):
            self.assertNotIn(outside, page)

    def test_the_web_edition_in_the_browser(self):
        out = os.path.join(self.tmp, "news")
        self.assertEqual(r.run("--publish", DEMO, out).returncode, 0)
        # Each screen in the colours of what the real door sends for it.
        for name, cells in door_cells(self.tmp).items():
            with self.subTest(screen=name):
                image = screenshot(self.tmp, os.path.join(out, name + ".html"))
                self.assertEqual(colour_mismatches(image, cells), [])

        # Next from page 1 to the end of the pages, and Exit from every page.
        visited, here = [], "page-1.html"
        while here not in visited and len(visited) <= DEMO_PAGES + 1:
            visited.append(here)
            page = Links()
            page.feed(dom(self.tmp, os.path.join(out, here)))
            if here == "end-of-pages.html":
                break
            self.assertEqual(page.links["[ Exit ]"], "exit.html")
            here = page.links["[ Next ]"]
        self.assertEqual(visited, ["page-%d.html" % n for n in range(1, DEMO_PAGES + 1)]
                         + ["end-of-pages.html"])
        self.assertIn("<title>End of Mivo-News", dom(self.tmp, os.path.join(out, "exit.html")))

    @unittest.skipUnless(os.path.exists(programs.COMPOSE), "mivonews-compose was not built")
    def test_a_page_of_pictures_in_the_web_edition(self):
        # The demo's example and the picture alone as a page of its own.
        door = door_dirs.fill_door_dir(tempfile.mkdtemp(prefix="door_", dir=self.tmp), pages=())
        done = subprocess.run([programs.COMPOSE, os.path.join(DEMO, "pictures.md"),
                               os.path.join(DEMO, "dusk.png"), "--into=" + door],
                              capture_output=True, timeout=120, stdin=subprocess.DEVNULL)
        self.assertEqual((done.returncode, done.stderr), (0, b""))
        out = os.path.join(self.tmp, "news")
        self.assertEqual(r.run("--publish", door, out).returncode, 0)
        screens = door_screens(door, ["ENTER", "ENTER"], pages=2)
        for page in (1, 2):
            with self.subTest(page=page):
                cells = r.cells_of(r.page_file(screens[page - 1], self.tmp))
                blocks = sum(1 for row in cells for code, _ in row if code in (0xDB, 0xDC, 0xDF))
                self.assertGreater(blocks, 40, "the page shows block art")
                image = screenshot(self.tmp, os.path.join(out, "page-%d.html" % page))
                self.assertEqual(colour_mismatches(image, cells), [])


if __name__ == "__main__":
    unittest.main()
