"""The Windows door's pictures under wine (the Windows Imaging Component's
PNG): --render --format=png of each of the demo's pages and every picture of
--publish, decoded with Pillow, the same pixels as the POSIX door's; an
encoder that cannot be had ends with one line, nothing half written."""
import io
import os
import subprocess
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))
sys.path.insert(0, HERE)
from fixtures import E2ETestCase  # noqa: E402
from wine_util import DOOR_EXE, HAVE_WINDOWS_DOOR, POSIX_DOOR, WINE, windows_path  # noqa: E402

try:
    from PIL import Image
except ImportError:  # python3-pil, from scripts/install-deps.sh
    Image = None

DEMO = os.path.join(os.environ.get("MIVO_SOURCE_DIR", os.path.join(HERE, "..", "..")), "demo")
DEMO_PAGES = ["MVO1.Ans", "MVO2.Ans", "MVO3.Ans", "MVO4.Ans", "Endnews.ans", "Endmivo.ans"]
EDITION = sorted(["index.html"] + [name + ext for name in
                                   ["page-1", "page-2", "page-3", "page-4", "end-of-pages", "exit"]
                                   for ext in (".html", ".png")])
# The door under wine with WIC's DLL switched off: no imaging factory.
NO_WIC = dict(os.environ, WINEDLLOVERRIDES="windowscodecs=")


def windows(*args, env=None):
    return subprocess.run([WINE, DOOR_EXE] + list(args), capture_output=True, timeout=120,
                          stdin=subprocess.DEVNULL, env=env)


def posix(*args):
    return subprocess.run([POSIX_DOOR] + list(args), capture_output=True, timeout=60,
                          stdin=subprocess.DEVNULL)


def pixels(png):
    """(size, RGB bytes) of a PNG."""
    image = Image.open(io.BytesIO(png))
    image.load()
    return image.size, image.convert("RGB").tobytes()


def read(path):
    with open(path, "rb") as f:
        return f.read()


@unittest.skipUnless(HAVE_WINDOWS_DOOR and os.path.isfile(POSIX_DOOR) and Image is not None,
                     "needs the Windows build, wine, the POSIX door and Pillow")
class WindowsPicturesTest(E2ETestCase):
    def assert_same_pixels(self, windows_png, posix_png, what):
        size, got = pixels(windows_png)
        want_size, want = pixels(posix_png)
        self.assertEqual((size, want_size), ((640, 384), (640, 384)), what)
        if got != want:  # the first pixel that differs, rather than two long byte strings
            first = next(i // 3 for i in range(len(want)) if got[i] != want[i])
            self.fail("%s: pixel (%d, %d) differs" % (what, first % size[0], first // size[0]))

    def test_each_demo_page_is_the_posix_doors_picture(self):
        out = self.temp_dir("mivo-win-png-")
        for page in DEMO_PAGES:
            with self.subTest(page=page):
                path = os.path.join(DEMO, page)
                mine = windows("--render", windows_path(path), "--format=png")
                self.assertEqual((mine.returncode, mine.stderr), (0, b""))
                theirs = posix("--render", path, "--format=png")
                self.assertEqual((theirs.returncode, theirs.stderr), (0, b""))
                self.assert_same_pixels(mine.stdout, theirs.stdout, page)
        # --output writes the same bytes as standard output.
        target = os.path.join(out, "page.png")
        done = windows("--render", windows_path(os.path.join(DEMO, DEMO_PAGES[0])),
                       "--format=png", "--output=" + windows_path(target))
        self.assertEqual((done.returncode, done.stdout, done.stderr), (0, b"", b""))
        self.assert_same_pixels(read(target), posix("--render", os.path.join(DEMO, DEMO_PAGES[0]),
                                                    "--format=png").stdout, "--output")

    def test_the_published_pictures_are_the_posix_doors(self):
        tmp = self.temp_dir("mivo-win-publish-")
        mine, theirs = os.path.join(tmp, "windows"), os.path.join(tmp, "posix")
        done = windows("--publish", windows_path(DEMO), windows_path(mine))
        self.assertEqual((done.returncode, done.stdout, done.stderr), (0, b"", b""))
        done = posix("--publish", DEMO, theirs)
        self.assertEqual((done.returncode, done.stderr), (0, b""))
        self.assertEqual(sorted(os.listdir(mine)), EDITION)
        for name in EDITION:
            if name.endswith(".png"):
                with self.subTest(picture=name):
                    self.assert_same_pixels(read(os.path.join(mine, name)),
                                            read(os.path.join(theirs, name)), name)

    def test_without_the_imaging_component_one_line_and_nothing_written(self):
        page = windows_path(os.path.join(DEMO, DEMO_PAGES[0]))
        tmp = self.temp_dir("mivo-win-nowic-")
        target = os.path.join(tmp, "page.png")
        done = windows("--render", page, "--format=png", "--output=" + windows_path(target),
                       env=NO_WIC)
        self.assertEqual(done.returncode, 1, done.stderr)
        lines = done.stderr.decode().splitlines()
        self.assertEqual(len(lines), 1, done.stderr)
        self.assertTrue(lines[0].startswith("mivonews: PNG: "), lines[0])
        self.assertEqual(os.listdir(tmp), [])

        # An edition already there stays as it was; nothing is left beside it.
        edition = os.path.join(tmp, "news")
        self.assertEqual(windows("--publish", windows_path(DEMO), windows_path(edition)).returncode,
                         0)
        before = {name: read(os.path.join(edition, name)) for name in os.listdir(edition)}
        done = windows("--publish", windows_path(DEMO), windows_path(edition), env=NO_WIC)
        self.assertEqual(done.returncode, 1, done.stderr)
        lines = done.stderr.decode().splitlines()
        self.assertEqual(len(lines), 1, done.stderr)
        self.assertRegex(lines[0], r"^mivonews: .*news[\\/]page-1\.png: PNG: ")
        self.assertEqual(os.listdir(tmp), ["news"])
        self.assertEqual({name: read(os.path.join(edition, name)) for name in os.listdir(edition)},
                         before)


if __name__ == "__main__":
    unittest.main()
