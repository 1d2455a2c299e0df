"""mivonews-compose's pictures end to end: pictures of every kind as sources
and in Markdown, drawn as block art that --render's cells show in the
allowed glyphs and colours; a Markdown file and a feed served on 127.0.0.1
with pictures good and bad (missing, 404, 50 MiB, a bomb, 39 megapixels,
truncated), composed under a data-size limit of 128 MiB: the bad ones left as
their text with one line each, the news written."""
import io
import os
import re
import struct
import subprocess
import sys
import unittest
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import compose_util as cu  # noqa: E402
import programs  # noqa: E402
import render_util  # noqa: E402
from fixtures import E2ETestCase  # noqa: E402

try:
    from PIL import Image, ImageDraw
except ImportError:  # python3-pil (scripts/packages.sh)
    Image = None

ART_GLYPHS = {0x20, 0xDF, 0xDC, 0xDB, 0xDD, 0xDE, 0xB0, 0xB1, 0xB2}
BLOCK_GLYPHS = ART_GLYPHS - {0x20}
DATA_LIMIT = 128 * 1024 * 1024


def encoded(image, fmt, **options):
    out = io.BytesIO()
    image.save(out, fmt, **options)
    return out.getvalue()


def vga_square():
    image = Image.new("RGB", (4, 4))
    for k, rgb in enumerate(render_util.VGA):
        image.putpixel((k % 4, k // 4), rgb)
    return image


def gradient(width, height):
    image = Image.new("RGB", (width, height))
    image.putdata([(x * 255 // max(1, width - 1), y * 255 // max(1, height - 1), 64)
                   for y in range(height) for x in range(width)])
    return image


def logo():
    """A white ring and a red dot on transparency."""
    image = Image.new("RGBA", (64, 64), (255, 0, 255, 0))
    draw = ImageDraw.Draw(image)
    draw.ellipse((4, 4, 60, 60), outline=(255, 255, 255, 255), width=8)
    draw.ellipse((26, 26, 38, 38), fill=(255, 0, 0, 255))
    return image


def noise(width, height):
    return Image.frombytes("RGB", (width, height), os.urandom(width * height * 3))


def png_bomb():
    """A small PNG that declares 100000 x 100000 pixels."""
    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data
                + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))
    header = struct.pack(">IIBBBBB", 100000, 100000, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
            + chunk(b"IDAT", zlib.compress(b"\0" * (1 << 20), 9)) + chunk(b"IEND", b""))


def fifty_mib(out):
    out.write(b"\x89PNG\r\n\x1a\n")
    block = b"\0" * (1 << 20)
    for _ in range(50):
        out.write(block)


def pure_colour(cell):
    """The one PC colour a cell shows, or None."""
    glyph, attr = cell
    fg, bg = attr & 0x0F, attr >> 4
    if glyph in render_util.BLANKS:
        return bg
    if glyph == render_util.FULL_BLOCK:
        return fg
    return fg if glyph in BLOCK_GLYPHS and fg == bg else None


def art_rows(cells):
    """Rows 2-22 that hold block art: a block glyph or a coloured background."""
    return [r for r in range(1, 22)
            if any(g in BLOCK_GLYPHS or (a >> 4) != 0 for g, a in cells[r][:79])]


@unittest.skipUnless(os.path.exists(programs.COMPOSE), "mivonews-compose was not built")
@unittest.skipIf(Image is None, "Pillow (python3-pil) is needed")
class ComposePicturesTest(E2ETestCase):
    @classmethod
    def setUpClass(cls):
        # 39 megapixels of one colour: a JPEG of well under the 4 MiB limit.
        cls.big_jpeg = encoded(Image.new("RGB", (7200, 5400), (40, 90, 160)), "JPEG", quality=20)
        assert len(cls.big_jpeg) < 4 * 1024 * 1024
        whole = encoded(noise(200, 200), "JPEG", quality=90)
        cls.cut_jpeg = whole[:len(whole) // 2]

    def setUp(self):
        self.work = self.temp_dir("mivo-pictures-")

    def write(self, name, data):
        path = os.path.join(self.work, name)
        with open(path, "wb") as f:
            if callable(data):
                data(f)
            else:
                f.write(data)
        return path

    def compose_limited(self, *args):
        """compose under a data-size limit of 128 MiB: (exit code, stderr)."""
        # A sanitizer's shadow memory is far past any data limit: there compose
        # runs without one (the limit holds for the ordinary build).
        limit = [] if cu.sanitized_build() else ["prlimit", "--data=%d" % DATA_LIMIT]
        r = subprocess.run(limit + [programs.COMPOSE] + list(args),
                           stdin=subprocess.DEVNULL, capture_output=True, timeout=120,
                           env=cu.CRON_ENV)
        self.assertEqual(r.stdout, b"")
        return r.returncode, r.stderr

    def pages(self, door):
        names = sorted((n for n in os.listdir(door) if n.startswith("MVO")),
                       key=lambda n: int(n[3:-4]))
        return [(n, cu.page_cells(os.path.join(door, n))[0]) for n in names]

    def assert_keeps_to_the_page(self, name, cells, art_only=False):
        for r, row in enumerate(cells, start=1):
            for c, cell in enumerate(row, start=1):
                where = "%s: row %d column %d" % (name, r, c)
                if not (2 <= r <= 22 and c <= 79):
                    self.assertEqual(cell, cu.BLANK, where)
                    continue
                self.assertLess(cell[1], 0x80, where + ": a background of the eight")
                if art_only:
                    self.assertIn(cell[0], ART_GLYPHS, where)

    def test_pictures_of_every_kind_as_pages_of_their_own_and_in_markdown(self):
        cases = [
            ("the 16 colours", "vga.png", encoded(vga_square(), "PNG")),
            ("a gradient", "gradient.jpg", encoded(gradient(320, 200), "JPEG", quality=90)),
            ("a logo on transparency", "logo.png", encoded(logo(), "PNG")),
            ("very tall", "tall.gif", encoded(gradient(20, 2000).convert("P"), "GIF")),
            ("very wide", "wide.webp", encoded(gradient(3000, 16), "WEBP", lossless=True)),
            ("1 x 1", "dot.png", encoded(Image.new("RGB", (1, 1), (255, 255, 85)), "PNG")),
        ]
        for what, name, data in cases:
            with self.subTest(what):
                path = self.write(name, data)
                door = self.door_dir(pages=())
                self.assertEqual(self.compose_limited(path, "--into=" + door), (0, b""))
                pages = self.pages(door)
                self.assertEqual(len(pages), 1, "a picture is a page of its own")
                cells = pages[0][1]
                self.assert_keeps_to_the_page(name, cells, art_only=True)
                rows = art_rows(cells)
                self.assertTrue(rows, "something is drawn")
                if what == "the 16 colours":
                    # 4 x 4 on 42 columns (from column 19) by 21 rows: the
                    # cell amid each pixel is its colour, pure.
                    self.assertEqual(rows, list(range(1, 22)))
                    for k in range(16):
                        column = 18 + int((k % 4) * 10.5 + 5.25)
                        row = 1 + int((k // 4) * 5.25 + 2.625)
                        self.assertEqual(pure_colour(cells[row][column]), k, "colour %d" % k)
                if what == "a logo on transparency":
                    self.assertEqual(pure_colour(cells[1][30]), 0, "transparent is black")
                if what == "1 x 1":
                    self.assertEqual({pure_colour(c) for r in rows for c in cells[r][:79]
                                      if c[0] in BLOCK_GLYPHS or c[1] >> 4}, {14})
        # The same pictures in running text: at most 10 rows (image_rows), the
        # caption under each in the date's colour, the text after it.
        markdown = "".join("![Picture %d](%s)\n\nAfter %d.\n\n" % (i, name, i)
                           for i, (_, name, _) in enumerate(cases))
        source = self.write("pictures.md", markdown.encode())
        door = self.door_dir(pages=())
        self.assertEqual(self.compose_limited(source, "--into=" + door), (0, b""))
        captions = []
        for name, cells in self.pages(door):
            self.assert_keeps_to_the_page(name, cells)
            texts = [cu.row_text(row) for row in cells]
            for r, text in enumerate(texts):
                m = re.match(r"  Picture (\d)$", text)
                if m:
                    captions.append(int(m.group(1)))
                    self.assertEqual({a for _, a in cells[r][2:len(text)]}, {0x08})
                    self.assertEqual(texts[r + 2], "  After %s." % m.group(1))
                    run = [x for x in art_rows(cells) if x < r]
                    self.assertTrue(run and run[-1] == r - 1, "the picture right above")
                    height = len([x for x in range(r - 1, 0, -1) if x in run
                                  and all(y in run for y in range(x, r))])
                    self.assertLessEqual(height, 10)
        self.assertEqual(captions, list(range(len(cases))))

    def test_a_markdown_file_and_a_feed_served_with_pictures_good_and_bad(self):
        photo = encoded(gradient(640, 480), "JPEG", quality=85)
        served = {
            "/img/logo.png": (200, {"Content-Type": "image/png"}, encoded(logo(), "PNG")),
            "/img/photo.jpg": (200, {"Content-Type": "image/jpeg"}, photo),
            "/img/wide.webp": (200, {}, encoded(gradient(800, 100), "WEBP")),
            "/img/huge.png": (200, {}, fifty_mib),
            "/img/bomb.png": (200, {}, png_bomb()),
            "/img/39mp.jpg": (200, {}, self.big_jpeg),
            "/img/cut.jpg": (200, {}, self.cut_jpeg),
        }
        server = cu.FeedServer(served)
        self.addCleanup(server.close)
        items = [
            ("Logo day", '<enclosure url="%s" type="image/png" length="1"/>'
             % server.url("/img/logo.png"), "The logo is back."),
            ("Photo", '<media:thumbnail url="%s"/>' % server.url("/img/photo.jpg"),
             "A photo of the board."),
            ("Wide", "", '<p>A banner: <img src="/img/wide.webp" alt="The wide one"> here.</p>'),
            ("Gone", "", '<p><img src="/img/gone.png" alt="Gone picture"> Text of gone.</p>'),
            ("Huge", "", '<p><img src="/img/huge.png" alt="Huge picture"> Text of huge.</p>'),
            ("Bomb", "", '<p><img src="/img/bomb.png" alt="Bomb picture"> Text of bomb.</p>'),
            ("Big", "", '<p><img src="/img/39mp.jpg" alt="Big picture"> Text of big.</p>'),
            ("Cut", "", '<p><img src="/img/cut.jpg" alt="Cut picture"> Text of cut.</p>'),
        ]
        def escaped(s):
            return s.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")
        feed = ('<?xml version="1.0"?><rss version="2.0" '
                'xmlns:media="http://search.yahoo.com/mrss/"><channel><title>Pictures</title>'
                + "".join("<item><title>%s</title>%s<description>%s</description></item>"
                          % (t, extra, escaped(body)) for t, extra, body in items)
                + "</channel></rss>")
        served["/feed.xml"] = (200, {"Content-Type": "application/rss+xml"}, feed.encode())

        self.write("board.png", encoded(vga_square(), "PNG"))
        self.write("bomb.png", png_bomb())
        self.write("big.png", fifty_mib)
        self.write("cut.jpg", self.cut_jpeg)
        self.write("39mp.jpg", self.big_jpeg)
        news = self.write("news.md", (
            "# Pictures\n\n![The board](board.png)\n\n"
            "Missing: ![A missing picture](nowhere.png) stays as words.\n\n"
            "![The remote photo](%s)\n\n"
            "Bomb: ![The local bomb](bomb.png) ends.\n\n"
            "Big: ![The 50 MiB file](big.png) ends.\n\n"
            "Cut: ![The cut JPEG](cut.jpg) ends.\n\n"
            "Huge: ![The 39 megapixels](39mp.jpg) ends.\n" % server.url("/img/photo.jpg")).encode())
        door = self.door_dir(pages=())
        code, err = self.compose_limited(news, server.url("/feed.xml"), "--into=" + door)
        self.assertEqual(code, 0, err)
        lines = err.decode().splitlines()
        expected = [
            ("news.md: nowhere.png:", "cannot be read"),
            ("news.md: bomb.png:", "100000 x 100000 pixels, over the limit of 16 megapixels"),
            ("news.md: big.png:", "bigger than the limit of 4 MiB"),
            ("news.md: cut.jpg:", "truncated JPEG"),
            ("news.md: 39mp.jpg:", "7200 x 5400 pixels, over the limit of 16 megapixels"),
            ("/feed.xml: /img/gone.png:", "404"),
            ("/feed.xml: /img/huge.png:", "bigger than the limit of 4 MiB"),
            ("/feed.xml: /img/bomb.png:", "over the limit of 16 megapixels"),
            ("/feed.xml: /img/39mp.jpg:", "7200 x 5400 pixels"),
            ("/feed.xml: /img/cut.jpg:", "truncated JPEG"),
        ]
        self.assertEqual(len(lines), len(expected), err)
        for line, (named, said) in zip(lines, expected):
            self.assertTrue(line.startswith("mivonews-compose: "), line)
            self.assertIn(named, line)
            self.assertIn(said, line)
            self.assertTrue(line.endswith("; its text stands in its place"), line)

        pages = self.pages(door)
        text = []
        pictures = 0
        for name, cells in pages:
            self.assert_keeps_to_the_page(name, cells)
            rows = art_rows(cells)
            pictures += sum(1 for r in rows if r - 1 not in rows)
            text += [cu.row_text(row).strip() for r, row in enumerate(cells) if r not in rows]
        self.assertEqual(pictures, 5, "the board, the remote photo, the logo, the photo, the wide one")
        joined = " ".join(t for t in text if t)
        for words in ("The board", "Missing: A missing picture stays as words.",
                      "The remote photo", "Bomb: The local bomb ends.",
                      "Big: The 50 MiB file ends.", "Cut: The cut JPEG ends.",
                      "Huge: The 39 megapixels ends.", "The logo is back.",
                      "A photo of the board.", "A banner:", "The wide one", "here.",
                      "Gone picture Text of gone.", "Huge picture Text of huge.",
                      "Bomb picture Text of bomb.", "Big picture Text of big.",
                      "Cut picture Text of cut."):
            self.assertIn(words, joined)

    def test_at_most_so_many_pictures_and_a_source_picture_that_cannot_be_read(self):
        self.write("a.png", encoded(vga_square(), "PNG"))
        news = self.write("news.md", b"![one](a.png)\n\n![two](a.png)\n\n![three](a.png)\n")
        door = self.door_dir(pages=())
        code, err = self.compose_limited(news, "--into=" + door, "--max-images=2")
        self.assertEqual((code, err), (0, b"mivonews-compose: over --max-images=2, 1 picture "
                                          b"left as text\n"))
        def texts_and_pictures():
            texts, pictures = [], 0
            for _, cells in self.pages(door):
                rows = art_rows(cells)
                pictures += sum(1 for r in rows if r - 1 not in rows)
                texts += [cu.row_text(cells[r]).strip() for r in range(1, 22)
                          if r not in rows and cu.row_text(cells[r]).strip()]
            return texts, pictures
        self.assertEqual(texts_and_pictures(), (["one", "two", "three"], 2))
        # Pictures off: every one its text, nothing read.
        style = self.write("style.cfg", b"image_rows = 0\n")
        self.assertEqual(self.compose_limited(news, "--into=" + door, "--style=" + style),
                         (0, b""))
        self.assertEqual(texts_and_pictures(), (["one", "two", "three"], 0))
        # A picture source that cannot be read fails as any source does.
        before = cu.snapshot(door)
        for data, said in ((self.cut_jpeg, b"truncated JPEG"), (png_bomb(), b"over the limit"),
                           (self.big_jpeg, b"7200 x 5400 pixels")):
            source = self.write("source.img", data)
            code, err = self.compose_limited(news, source, "--into=" + door)
            self.assertEqual(code, 1, err)
            self.assertEqual(err.count(b"\n"), 1, err)
            self.assertIn(b"mivonews-compose: " + source.encode() + b": ", err)
            self.assertIn(said, err)
            self.assertEqual(cu.snapshot(door), before)


if __name__ == "__main__":
    unittest.main()
