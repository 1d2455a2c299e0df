"""mivonews --publish: every screen of the web edition against what the real
door sends a caller on a socket (drawn by --render), the links of the menu
bar, the edition swapped in whole, and bad DIR and OUTDIR."""
import html.parser
import os
import resource
import shutil
import signal
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import door_dirs  # noqa: E402
import programs  # noqa: E402
from caller_model import DoorModel  # noqa: E402
from door_process import Door  # noqa: E402
import render_util as r  # noqa: E402

try:
    from PIL import Image
except ImportError:  # python3-pil, from scripts/install-deps.sh
    Image = None

DEMO = os.path.join(programs.SOURCE_DIR, "demo")
DEMO_PAGES = 4
SCREENS = ["page-%d" % n for n in range(1, DEMO_PAGES + 1)] + ["end-of-pages", "exit"]


def publish(door_dir, out_dir, **kw):
    return r.run("--publish", door_dir, out_dir, **kw)


class Links(html.parser.HTMLParser):
    """{link text: href} of a page, and the images it shows."""

    def __init__(self):
        super().__init__()
        self.links, self.images, self._href, self._text = {}, [], None, ""

    def handle_starttag(self, tag, attrs):
        if tag == "a":
            self._href, self._text = dict(attrs)["href"], ""
        if tag == "img":
            self.images.append(dict(attrs)["src"])

    def handle_data(self, data):
        if self._href is not None:
            self._text += data

    def handle_endtag(self, tag):
        if tag == "a":
            self.links[" ".join(self._text.split())] = self._href
            self._href = None


def links_of(path):
    p = Links()
    with open(path, encoding="utf-8") as f:
        p.feed(f.read())
    return p


def door_screens(door_dir, keys, pages=DEMO_PAGES):
    """What the real door sends on a socket: the bytes up to each wait for a
    key (and to the end), given the keys pressed at those waits."""
    door = Door(door_dir, "--local=none", "--speaker=none")
    try:
        model = DoorModel(door_dir, pages)
        caller_bytes = b""
        screens = []
        want = model.start()
        for key in keys + [None]:
            got = door.caller.read_exactly(len(want), timeout=60)
            assert got == want, "the door sent what its model says"
            caller_bytes += got
            screens.append(caller_bytes)
            if key is None or model.ended:
                break
            door.caller.send({"ENTER": b"\r", "C": b"C"}[key])
            want = model.key(key)
        assert model.ended
        code = door.wait(timeout=60)
        assert code == 0, door.stderr()
        return screens
    finally:
        door.close()


def door_cells(tmp):
    """{screen name: cells} of the real door's session on the demo's pages,
    drawn by --render from the bytes it sends."""
    door = door_dirs.fill_door_dir(tempfile.mkdtemp(prefix="mivo-publish-door-"), pages=())
    try:
        for name in os.listdir(DEMO):
            if name.lower().endswith(".ans"):
                shutil.copy(os.path.join(DEMO, name), door)
        forward = door_screens(door, ["ENTER"] * DEMO_PAGES)
        leaving = door_screens(door, ["C", "C", "ENTER"])
    finally:
        shutil.rmtree(door, True)
    streams = dict(zip(SCREENS, forward))
    streams["exit"] = leaving[-1]
    return {name: r.cells_of(r.page_file(stream, tmp)) for name, stream in streams.items()}


@unittest.skipIf(Image is None, "Pillow (python3-pil) is needed")
class EditionTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.font = r.load_font()
        cls.tmp = tempfile.mkdtemp(prefix="mivo_publish_")
        cls.out = os.path.join(cls.tmp, "news")
        cls.done = publish(DEMO, cls.out)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.tmp, True)

    def test_the_edition_has_every_screen(self):
        self.assertEqual((self.done.returncode, self.done.stdout, self.done.stderr), (0, b"", b""))
        self.assertEqual(sorted(os.listdir(self.out)),
                         sorted(["index.html"] + [s + ext for s in SCREENS
                                                  for ext in (".html", ".png")]))
        index = links_of(os.path.join(self.out, "index.html"))
        self.assertEqual(sorted(index.links.values()), sorted(s + ".html" for s in SCREENS))
        self.assertEqual(sorted(index.images), sorted(s + ".png" for s in SCREENS))

    def test_every_screen_is_drawn_from_the_bytes_the_door_sends_for_it(self):
        for name, cells in door_cells(self.tmp).items():
            with self.subTest(screen=name):
                image = Image.open(os.path.join(self.out, name + ".png"))
                self.assertEqual(image.size, (640, 384))
                self.assertEqual(r.png_mismatches(image, cells, self.font), [])

    def test_each_page_has_its_page_line_and_the_menu_as_links(self):
        for n in range(1, DEMO_PAGES + 1):
            with self.subTest(page=n):
                path = os.path.join(self.out, "page-%d.html" % n)
                with open(path, encoding="utf-8") as f:
                    self.assertIn("<title>Page (%d) of (%d)" % (n, DEMO_PAGES), f.read())
                links = links_of(path).links
                self.assertEqual(links["[ Next ]"], "page-%d.html" % (n + 1) if n < DEMO_PAGES
                                 else "end-of-pages.html")
                self.assertEqual(links["[ Prev ]"], "page-%d.html" % max(1, n - 1))
                self.assertEqual(links["[ Exit ]"], "exit.html")
        for name in ("end-of-pages", "exit"):
            with self.subTest(screen=name):
                links = links_of(os.path.join(self.out, name + ".html")).links
                self.assertNotIn("[ Next ]", links, "the closing screens have no menu")
                self.assertEqual(links["Page 1"], "page-1.html")


class ReplaceTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="mivo_publish_swap_")
        self.addCleanup(shutil.rmtree, self.tmp, True)
        self.out = os.path.join(self.tmp, "news")

    def tree(self):
        found = {}
        for top, _, files in os.walk(self.tmp):
            for f in files:
                with open(os.path.join(top, f), "rb") as fh:
                    found[os.path.relpath(os.path.join(top, f), self.tmp)] = fh.read()
        return found

    def test_a_new_edition_replaces_the_old_one_whole(self):
        door = door_dirs.fill_door_dir(tempfile.mkdtemp(prefix="mivo-publish-door-"))
        self.addCleanup(shutil.rmtree, door, True)
        self.assertEqual(publish(door, self.out).returncode, 0)
        self.assertIn("page-3.html", os.listdir(self.out))
        os.unlink(os.path.join(door, "MVO3.Ans"))
        self.assertEqual(publish(door, self.out + "/").returncode, 0)
        self.assertEqual(os.listdir(self.tmp), ["news"], "nothing left beside it")
        self.assertNotIn("page-3.html", os.listdir(self.out), "the old edition is gone whole")
        self.assertIn("page-2.html", os.listdir(self.out))

    def test_missing_parent_directories_are_made(self):
        out = os.path.join(self.tmp, "www", "htdocs", "news")
        done = publish(DEMO, out)
        self.assertEqual((done.returncode, done.stderr), (0, b""))
        self.assertIn("index.html", os.listdir(out))
        self.assertEqual(os.listdir(os.path.dirname(out)), ["news"], "nothing left beside it")
        umask = os.umask(0)
        os.umask(umask)
        for made in (os.path.join(self.tmp, "www"), os.path.dirname(out)):
            self.assertEqual(os.stat(made).st_mode & 0o777, 0o777 & ~umask, made)

    def test_a_failed_run_leaves_the_last_good_edition(self):
        self.assertEqual(publish(DEMO, self.out).returncode, 0)
        before = self.tree()

        def small_files():
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
            resource.setrlimit(resource.RLIMIT_FSIZE, (2000, 2000))
        # A libpng that cannot be loaded: the pictures cannot be made.
        no_png = tempfile.mkdtemp(prefix="mivo_publish_nopng_")
        self.addCleanup(shutil.rmtree, no_png, True)
        with open(os.path.join(no_png, "libpng16.so.16"), "wb") as f:
            f.write(b"not a library")
        for args, kw in [((os.path.join(self.tmp, "nowhere"), self.out), {}),
                         ((DEMO, self.out), {"preexec_fn": small_files}),
                         ((DEMO, self.out), {"env": dict(os.environ, LD_LIBRARY_PATH=no_png)})]:
            with self.subTest(args=args):
                done = publish(*args, **kw)
                self.assertEqual(done.returncode, 1)
                self.assertEqual(len(done.stderr.decode().strip().splitlines()), 1, done.stderr)
                self.assertEqual(self.tree(), before)


class BadInputTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="mivo_publish_bad_")
        self.addCleanup(shutil.rmtree, self.tmp, True)

    def test_bad_dir_or_outdir_gives_one_line_exit_code_1_and_no_file(self):
        a_file = os.path.join(self.tmp, "a-file")
        with open(a_file, "wb") as f:
            f.write(b"not a directory")
        foreign = os.path.join(self.tmp, "photos")
        os.mkdir(foreign)
        with open(os.path.join(foreign, "cat.jpg"), "wb") as f:
            f.write(b"a picture of a cat")
        no_pages = door_dirs.fill_door_dir(tempfile.mkdtemp(prefix="mivo-publish-door-"),
                                           pages=())
        self.addCleanup(shutil.rmtree, no_pages, True)
        out = os.path.join(self.tmp, "news")
        for door, outdir, named in [
            (os.path.join(self.tmp, "missing"), out, "missing"),
            (a_file, out, a_file),
            (no_pages, out, no_pages),
            (DEMO, os.path.join(a_file, "sub", "news"), a_file),
            (DEMO, a_file, a_file),
            (DEMO, foreign, foreign),
        ]:
            with self.subTest(door=door, outdir=outdir):
                done = publish(door, outdir)
                self.assertEqual(done.returncode, 1, done.stderr)
                self.assertEqual(done.stdout, b"")
                lines = done.stderr.decode().strip().splitlines()
                self.assertEqual(len(lines), 1, done.stderr)
                self.assertIn(named, lines[0])
                self.assertEqual(sorted(os.listdir(self.tmp)), ["a-file", "photos"])
                self.assertEqual(os.listdir(foreign), ["cat.jpg"])

    def test_a_bad_command_line_gives_exit_code_2(self):
        for args in [[], [DEMO], [DEMO, self.tmp, "more"], [DEMO, "--output=x"]]:
            with self.subTest(args=args):
                done = r.run("--publish", *args)
                self.assertEqual(done.returncode, 2)
                self.assertEqual(len(done.stderr.decode().strip().splitlines()), 1)
                self.assertIn("--publish", done.stderr.decode())


if __name__ == "__main__":
    unittest.main()
