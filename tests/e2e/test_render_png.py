"""--render --format=png: the cells of --format=cells drawn 8 x 16 pixels each
in the VGA palette with the console font, checked pixel by pixel after
decoding with Pillow; --output written whole or not at all."""
import io
import os
import resource
import shutil
import signal
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import programs  # noqa: E402
import render_util as r  # noqa: E402

try:
    from PIL import Image
except ImportError:  # python3-pil, from scripts/install-deps.sh
    Image = None

DEMO = os.path.join(programs.SOURCE_DIR, "demo")
DEMO_PAGES = ["MVO1.Ans", "MVO2.Ans", "MVO3.Ans", "MVO4.Ans", "Endnews.ans", "Endmivo.ans"]

E = b"\x1b["
CASES = [
    ("blank window in the start colour", b""),
    ("text in the start colour", b"Hello, caller"),
    ("every foreground on every background",
     b"".join(E + b"%d;%d;%dm\xdb\xb1A " % (bold, 30 + f, 40 + bg)
              for bg in range(8) for bold in (0, 1) for f in range(8))),
    ("blink drawn in its visible phase", E + b"5;1;33;44m\xdbBlink\xdb" + E + b"0m"),
    ("half blocks and shades", E + b"1;36;41m\xdc\xdf\xdd\xde\xb0\xb1\xb2\xdb \xff\x00"),
    ("box drawing", b"\xc9\xcd\xcd\xbb\r\n\xba  \xba\r\n\xc8\xcd\xcd\xbc"),
    ("high codes", bytes(range(0x80, 0x100))),
    ("cursor positioning to the last cell", E + b"24;80H" + E + b"45mZ"),
]


def decode(data):
    image = Image.open(io.BytesIO(data))
    image.load()
    return image


@unittest.skipIf(Image is None, "Pillow (python3-pil) is needed")
class PngTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.font = r.load_font()

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="mivo_png_")
        self.addCleanup(shutil.rmtree, self.dir, True)

    def assert_png_is_the_cells(self, path):
        done = r.run("--render", path, "--format=png")
        self.assertEqual(done.returncode, 0, done.stderr)
        image = decode(done.stdout)
        self.assertEqual(image.size, (640, 384))
        self.assertEqual(image.mode, "P", "an indexed picture")
        self.assertEqual(r.png_mismatches(image, r.cells_of(path), self.font), [])
        return image

    def test_demo_pages_and_closing_screens(self):
        for name in DEMO_PAGES:
            with self.subTest(page=name):
                self.assert_png_is_the_cells(os.path.join(DEMO, name))

    def test_small_cases(self):
        for name, data in CASES:
            with self.subTest(case=name):
                self.assert_png_is_the_cells(r.page_file(data, self.dir))

    def test_full_blocks_are_all_foreground_and_blanks_all_background(self):
        # Independent of the font's file: these glyphs are what they are.
        path = r.page_file(E + b"1;35;42m\xdb \xff" + E + b"0;5;32;46m\xdb", self.dir)
        px = decode(r.run("--render", path, "--format=png").stdout).convert("RGB").load()

        def cell(col):
            return {px[(col - 1) * 8 + x, y] for x in range(8) for y in range(16)}
        self.assertEqual(cell(1), {r.VGA[13]})
        self.assertEqual(cell(2), {r.VGA[2]})
        self.assertEqual(cell(3), {r.VGA[2]})
        self.assertEqual(cell(4), {r.VGA[2]}, "a blinking block in its visible phase")
        self.assertEqual(cell(5), {r.VGA[0]}, "the window's start colour")

    def test_output_writes_the_same_picture_and_replaces_an_old_one(self):
        page = os.path.join(DEMO, "MVO2.Ans")
        out = os.path.join(self.dir, "page.png")
        with open(out, "wb") as f:
            f.write(b"old")
        done = r.run("--render", page, "--format=png", "--output=" + out)
        self.assertEqual((done.returncode, done.stdout, done.stderr), (0, b"", b""))
        with open(out, "rb") as f:
            self.assertEqual(f.read(), r.run("--render", page, "--format=png").stdout)
        self.assertEqual(os.listdir(self.dir), ["page.png"], "nothing left beside it")


class BadInputTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="mivo_png_bad_")
        self.addCleanup(shutil.rmtree, self.dir, True)

    def assert_one_line_naming(self, done, named, code=1):
        self.assertEqual(done.returncode, code, done.stderr)
        self.assertEqual(done.stdout, b"")
        lines = done.stderr.decode().strip().splitlines()
        self.assertEqual(len(lines), 1, done.stderr)
        self.assertIn(named, lines[0])

    def test_bad_files_give_one_line_exit_code_1_and_no_file(self):
        page = os.path.join(DEMO, "MVO1.Ans")
        missing_dir = os.path.join(self.dir, "no", "such", "dir", "out.png")
        os.mkdir(os.path.join(self.dir, "a-directory"))
        for args, named in [
            (["/nonexistent/page.ans", "--output=" + os.path.join(self.dir, "x.png")],
             "/nonexistent/page.ans"),
            ([self.dir, "--output=" + os.path.join(self.dir, "x.png")], self.dir),
            ([page, "--output=" + missing_dir], missing_dir),
            ([page, "--output=" + os.path.join(self.dir, "a-directory")], "a-directory"),
        ]:
            with self.subTest(args=args):
                self.assert_one_line_naming(r.run("--render", *args, "--format=png"), named)
                self.assertEqual(sorted(os.listdir(self.dir)), ["a-directory"])

    def test_bad_options_give_exit_code_2(self):
        for args, named in [(["--format=gif"], "--format=gif"), (["--output="], "--output="),
                            (["--outptu=x.png"], "--outptu=x.png")]:
            with self.subTest(args=args):
                self.assert_one_line_naming(
                    r.run("--render", os.path.join(DEMO, "MVO1.Ans"), *args), named, 2)

    def test_a_failed_write_leaves_the_old_file_whole(self):
        out = os.path.join(self.dir, "page.png")
        with open(out, "wb") as f:
            f.write(b"the old picture")

        def small_files():
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
            resource.setrlimit(resource.RLIMIT_FSIZE, (100, 100))
        done = r.run("--render", os.path.join(DEMO, "MVO1.Ans"), "--format=png",
                     "--output=" + out, preexec_fn=small_files)
        self.assert_one_line_naming(done, out)
        with open(out, "rb") as f:
            self.assertEqual(f.read(), b"the old picture")
        self.assertEqual(os.listdir(self.dir), ["page.png"])


if __name__ == "__main__":
    unittest.main()
