"""mivonews-compose end to end: the README's example news and a feed served
over HTTP (through a redirect) composed into a door directory, a door
session through every page, each page's cells through the door's emulator;
hostile feeds and sources refused with the directory untouched; composing
while a session browses."""
import html
import os
import re
import sys
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import caller_model as m  # noqa: E402
import compose_util as cu  # noqa: E402
import programs  # noqa: E402
import render_util  # noqa: E402
from fixtures import E2ETestCase  # noqa: E402

QUIET = ("--local=none", "--speaker=none")
STYLE = """# the test's own colours, none of them the defaults
text = 7
heading = light magenta
emphasis = yellow
strong = white
link = light green
quote = brown
code = light red
date = dark gray
header = white on blue
header_text = The Mivo BBS \u2013 news
"""
INK = {"text": 0x07, "heading": 0x0D, "emphasis": 0x0E, "strong": 0x0F, "link": 0x0A,
       "quote": 0x06, "code": 0x0C, "date": 0x08, "header": 0x1F}
HEADER = "The Mivo BBS - news"
# How the sources' few characters outside code page 437 are spelt.
SPELT = {"\u201c": '"', "\u201d": '"', "\u2013": "-", "\u20ac": "EUR", "\u0151": "o"}

ITEMS = [  # oldest first, as a feed may list them
    ("Node %d is up" % n, "2027-01-0%d 06:00 UTC" % n, "Mon, 0%d Jan 2027 07:00:00 +0100" % n,
     "<p>The node number <b>%d</b> answers again at 33600 baud.</p><p>Sysop Erd\u0151s says "
     "\u201cthanks\u201d \u2013 and the fee is 5 \u20ac. %s</p>" % (n, "Long words follow. " * n),
     "https://bbs.example.org/news/%d" % n)
    for n in range(1, 8)]


def feed_xml():
    items = "".join(
        "<item><title>%s</title><link>%s</link><pubDate>%s</pubDate>"
        "<description>%s</description></item>" % (t, link, date, html.escape(body))
        for t, _, date, body, link in ITEMS)
    return ('<?xml version="1.0" encoding="UTF-8"?><rss version="2.0"><channel>'
            "<title>Mivo \u201cnetwork\u201d bulletins</title>%s</channel></rss>" % items).encode()


def spelt(text):
    return "".join(SPELT.get(c, c) for c in text)


def markdown_words(markdown):
    words = []
    for line in markdown.split("\n"):
        line = re.sub(r"^(#+|-|>) ", "", line)
        line = re.sub(r"\[([^\]]*)\]\(([^)]*)\)", r"\1 (\2)", line).replace("*", "")
        words += line.split()
    return words


def feed_words():
    words = spelt("Mivo \u201cnetwork\u201d bulletins").split()
    for title, shown, _, body, link in reversed(ITEMS):  # newest first
        text = re.sub(r"<[^>]+>", " ", body)
        words += title.split() + shown.split() + spelt(text).split() + [link]
    return words


def page_words(cells):
    """The words of rows 2 to 22, without bullets, rules and quote bars."""
    words = []
    for row in cells[1:22]:
        words += [w for w in cu.row_text(row).split() if w not in ("\u2219", "\u2502")
                  and set(w) != {"\u2500"}]
    return words


def cells_of_word(cells, word):
    """The attributes of the first cells that show word (rows 2 to 22)."""
    for row in cells[1:22]:
        text = cu.row_text(row)
        at = re.search(r"(?<!\S)%s(?=[\s!.,]|$)" % re.escape(word), text)
        if at:
            return {attr for _, attr in row[at.start():at.end()]}
    return None


@unittest.skipUnless(os.path.exists(programs.COMPOSE), "mivonews-compose was not built")
class ComposeTest(E2ETestCase):
    def setUp(self):
        self.server = cu.FeedServer({
            "/old-news": (301, {"Location": "/news.xml"}, b""),
            "/news.xml": (200, {"Content-Type": "application/rss+xml"}, feed_xml()),
        })
        self.addCleanup(self.server.close)
        self.work = self.temp_dir("mivo-compose-")
        self.news = os.path.join(self.work, "news.md")
        with open(self.news, "w", encoding="utf-8") as f:
            f.write(cu.readme_example_news())
        self.style = os.path.join(self.work, "style.cfg")
        with open(self.style, "w", encoding="utf-8") as f:
            f.write(STYLE)

    def assert_page_keeps_to_its_rows(self, name, cells, cursor_row, first_of_source):
        for r, row in enumerate(cells, start=1):
            for c, cell in enumerate(row, start=1):
                allowed = (2 <= r <= 22 and c <= 79) or (r == 1 and 23 <= c <= 79 and first_of_source)
                if not allowed:
                    self.assertEqual(cell, cu.BLANK, "%s: row %d column %d" % (name, r, c))
                elif cell[0] != 0x20:
                    self.assertIn(cell[1], INK.values(), "%s: row %d column %d" % (name, r, c))
        self.assertLessEqual(cursor_row, 23, name + ": the page ends above the menu bar")
        self.assertNotEqual(cu.row_text(cells[1]), "", name + ": it starts on row 2, unscrolled")

    def test_the_readmes_news_and_a_feed_through_a_door_session_page_by_page(self):
        door = self.door_dir(pages=())
        code, out, err = cu.compose(self.news, self.server.url("/old-news"), "--into=" + door,
                                    "--style=" + self.style)
        self.assertEqual((code, err), (0, b""))
        self.assertEqual(out, b"")
        self.assertEqual(self.server.requests, ["/old-news", "/news.xml"])
        names = sorted((n for n in os.listdir(door) if n.startswith("MVO")),
                       key=lambda n: int(n[3:-4]))
        count = len(names)
        self.assertGreater(count, 2, "the feed takes more than one page")
        self.assertEqual(names, ["MVO%d.Ans" % k for k in range(1, count + 1)])

        # A session through every page: the door sends each page whole.
        session = self.door(door, *QUIET)
        model = m.DoorModel(door, page_count=count)
        self.expect(session.caller, model.start(), "start-up")
        self.keys_bring(session.caller, model, ["ENTER"] * count)
        self.assertTrue(model.ended)
        self.assertEqual(session.wait(), 0, session.stderr())

        words = []
        firsts = []
        for name in names:
            path = os.path.join(door, name)
            data = self.read_file(path)
            self.assertTrue(data.endswith(b"\r\n\x1a"), name)
            self.assertNotIn(b"\n", data.replace(b"\r\n", b""), name + ": CR LF line ends")
            cells, _, cursor_row = cu.page_cells(path)
            header = cu.row_text(cells[0])[22:]
            first_of_source = header != ""
            if first_of_source:
                self.assertEqual(header, HEADER, name)
                self.assertEqual({a for _, a in cells[0][22:22 + len(HEADER)]}, {INK["header"]})
                firsts.append(name)
            self.assert_page_keeps_to_its_rows(name, cells, cursor_row, first_of_source)
            words += page_words(cells)
            if name == "MVO1.Ans":
                for word, ink in (("Welcome", "heading"), ("new", "strong"),
                                  ("hello", "emphasis"), ("site", "link"), ("(https://bbs.example.org)", "link"),
                                  ("Keep", "quote"),
                                  ("message", "text")):
                    self.assertEqual(cells_of_word(cells, word), {INK[ink]}, word)
            if name == "MVO2.Ans":
                for word, ink in (("bulletins", "heading"), ("Node", "heading"),
                                  ("06:00", "date"), ("https://bbs.example.org/news/7", "link"),
                                  ("baud.", "text")):
                    self.assertEqual(cells_of_word(cells, word), {INK[ink]}, word)
        self.assertEqual(firsts, ["MVO1.Ans", "MVO2.Ans"], "each source starts a page")
        self.assertEqual(words, markdown_words(cu.readme_example_news()) + feed_words())

    def test_github_markdown_through_the_render_cell_by_cell(self):
        """A table, front matter, task items, strikethrough, autolinks and other
        scripts, composed as cron would (the C locale), and drawn by --render."""
        source = os.path.join(self.work, "menu.md")
        with open(source, "w", encoding="utf-8") as f:
            f.write("---\ntitle: \"Today's menu\"\nlayout: page\n---\n\n"
                    "| Dish | Price | Note |\n|:-----|------:|:----:|\n| Soup | 4.50 | hot |\n"
                    "| Bread and butter, with a long description of the bakery it comes from, "
                    "the flour and the oven | 2 | \u2013 |\n\n"
                    "- [ ] book a table\n- [x] read the menu\n\n"
                    "~~closed Mondays~~, see www.example.org or <https://bbs.example.org/menu>.\n\n"
                    "\u041f\u0440\u0438\u0432\u0435\u0442, \u043c\u0438\u0440 \u2014 "
                    "\u03a3\u03bf\u03c6\u03af\u03b1 \u2022 e\u0301t\u00e9\n")
        door = self.door_dir(pages=())
        code, _, err = cu.compose(source, "--into=" + door, "--style=" + self.style)
        self.assertEqual((code, err), (0, b""))
        self.assertEqual(sorted(n for n in os.listdir(door) if n.startswith("MVO")), ["MVO1.Ans"])
        path = os.path.join(door, "MVO1.Ans")
        cells, _, cursor_row = cu.page_cells(path)
        self.assert_page_keeps_to_its_rows("MVO1.Ans", cells, cursor_row, True)
        rows = [cu.row_text(row) for row in cells[1:22]]
        self.assertEqual(rows[:18], [
            "  Today's menu",
            "  " + "\u2500" * 12,
            "",
            "  \u250c" + "\u2500" * 60 + "\u252c" + "\u2500" * 7 + "\u252c" + "\u2500" * 6 + "\u2510",
            "  \u2502 Dish" + " " * 55 + "\u2502 Price \u2502 Note \u2502",
            "  \u255e" + "\u2550" * 60 + "\u256a" + "\u2550" * 7 + "\u256a" + "\u2550" * 6 + "\u2561",
            "  \u2502 Soup" + " " * 55 + "\u2502  4.50 \u2502 hot  \u2502",
            "  \u251c" + "\u2500" * 60 + "\u253c" + "\u2500" * 7 + "\u253c" + "\u2500" * 6 + "\u2524",
            "  \u2502 Bread and butter, with a long description of the bakery it \u2502     2 \u2502  -   \u2502",
            "  \u2502 comes from, the flour and the oven" + " " * 25 + "\u2502       \u2502      \u2502",
            "  \u2514" + "\u2500" * 60 + "\u2534" + "\u2500" * 7 + "\u2534" + "\u2500" * 6 + "\u2518",
            "",
            "  [ ] book a table",
            "  [\u221a] read the menu",
            "",
            "  ~closed Mondays~, see www.example.org or https://bbs.example.org/menu.",
            "",
            "  Privet, mir - Sophia \u2219 \u00e9t\u00e9",
        ])
        self.assertEqual([r for r in rows[18:] if r], [])
        # The table's columns line up on every row, within 79 columns.
        lines = "\u2502\u250c\u252c\u2510\u255e\u256a\u2561\u251c\u253c\u2524\u2514\u2534\u2518"
        table = [row for row in cells[4:12]]
        columns = {tuple(c for c, cell in enumerate(row) if render_util.glyph_char(cell[0]) in lines)
                   for row in table}
        self.assertEqual(columns, {(2, 63, 71, 78)})
        # The inks: the heading's, the header row's (strong), the text's for the
        # lines and the cells, the links'.
        self.assertEqual(cells_of_word(cells, "Today's"), {INK["heading"]})
        self.assertEqual({a for _, a in cells[5][2:79]}, {INK["text"], INK["strong"]})
        self.assertEqual(cells_of_word(cells, "Dish"), {INK["strong"]})
        self.assertEqual(cells_of_word(cells, "Soup"), {INK["text"]})
        self.assertEqual({a for _, a in cells[7][2:79]}, {INK["text"]})
        self.assertEqual(cells_of_word(cells, "www.example.org"), {INK["link"]})
        self.assertEqual(cells_of_word(cells, "https://bbs.example.org/menu."), {INK["link"],
                                                                                INK["text"]})

    def test_hostile_sources_are_refused_with_one_line_and_the_door_untouched(self):
        door = self.door_dir()
        before = cu.snapshot(door)
        secret = os.path.join(self.work, "secret.txt")
        with open(secret, "w") as f:
            f.write("the sysop's password")

        def write(name, data):
            path = os.path.join(self.work, name)
            with open(path, "wb") as f:
                f.write(data)
            return path

        laughs = b'<?xml version="1.0"?><!DOCTYPE rss [<!ENTITY a "' + b"a" * 50 + b'">'
        for k in range(1, 10):
            laughs += b'<!ENTITY %c "%s">' % (ord("a") + k, (b"&%c;" % (ord("a") + k - 1)) * 10)
        laughs += b"]><rss><channel><title>&j;</title></channel></rss>"
        item = b"<item><title>%s</title><description>%s</description></item>" % (b"t" * 40, b"d" * 200)
        big_head = b'<?xml version="1.0"?><rss><channel><title>big</title>'

        def fifty_mib(out):
            out.write(big_head)
            for _ in range(50 * 1024 * 1024 // (len(item) * 1000) + 1):
                out.write(item * 1000)

        self.server.routes.update({
            "/big.xml": (200, {}, fifty_mib),
            "/to-file": (302, {"Location": "file://" + secret}, b""),
            "/loop": (302, {"Location": "/loop"}, b""),
            "/gone": (404, {}, b"gone"),
        })
        silent = cu.SilentServer()
        self.addCleanup(silent.close)
        tls = cu.FeedServer({"/news.xml": (200, {}, feed_xml())}, self_signed=True)
        self.addCleanup(tls.close)
        big_file = os.path.join(self.work, "big.xml")
        with open(big_file, "wb") as f:
            fifty_mib(f)
        cases = [
            ("billion laughs", write("laughs.xml", laughs), [], b"not a well-formed feed"),
            ("an external entity naming a local file",
             write("xxe.xml", b'<?xml version="1.0"?><!DOCTYPE rss [<!ENTITY x SYSTEM "file://'
                   + secret.encode() + b'">]><rss><channel><title>&x;</title></channel></rss>'),
             [], b"declares the external entity x"),
            ("invalid UTF-8", write("bad.xml", b'<?xml version="1.0" encoding="UTF-8"?><rss>'
                                    b"<channel><title>\xc3(</title></channel></rss>"),
             [], b"not a well-formed feed"),
            ("invalid UTF-8 in Markdown", write("bad.md", b"# ok\n\n\xff\n"), [],
             b"not UTF-8 at byte 6"),
            ("a 50 MiB feed file", big_file, [], b"bigger than the limit of 4 MiB"),
            ("a 50 MiB feed served", self.server.url("/big.xml"), [],
             b"bigger than the limit of 4 MiB"),
            ("a server that never answers", silent.url(), ["--timeout=1"],
             b"no whole answer within 1 seconds"),
            ("a certificate no one signed", tls.url("/news.xml"), [], b"certificate"),
            ("a redirect to a file", self.server.url("/to-file"), [], b"file"),
            ("endless redirects", self.server.url("/loop"), [], b"more than 5 redirects"),
            ("an HTTP error", self.server.url("/gone"), [], b"404"),
            ("nothing listening", "http://127.0.0.1:1/", [], b"127.0.0.1"),
            ("a missing file", os.path.join(self.work, "none.md"), [], b"cannot be read"),
            ("a directory", self.work, [], b"is a directory"),
        ]
        for what, source, options, said in cases:
            with self.subTest(what):
                code, err, peak_kib = cu.peak_memory_kib(self.news, source, "--into=" + door,
                                                         *options)
                self.assertEqual(code, 1, err)
                self.assertEqual(err.count(b"\n"), 1, err)
                self.assertTrue(err.startswith(b"mivonews-compose: " + source.encode()), err)
                self.assertIn(said, err)
                self.assertNotIn(b"password", err)
                self.assertLess(peak_kib, cu.MOST_PEAK_KIB, "memory stays bounded")
                self.assertEqual(cu.snapshot(door), before)

    def test_a_bad_command_line_or_directory(self):
        door = self.door_dir()
        before = cu.snapshot(door)
        for args, said in ((["--into=" + door], b"no SOURCE"), ([self.news], b"--into=DIR"),
                           ([self.news, "--into=" + door, "--max-pages=x"], b"--max-pages=x"),
                           ([self.news, "--into=" + door, "--bogus"], b"--bogus")):
            code, _, err = cu.compose(*args)
            self.assertEqual((code, err.count(b"\n")), (2, 1), err)
            self.assertIn(said, err)
        for into in (os.path.join(self.work, "none"), self.news, "/proc"):
            code, _, err = cu.compose(self.news, "--into=" + into)
            self.assertEqual((code, err.count(b"\n")), (1, 1), err)
            self.assertIn(into.encode(), err)
        empty = os.path.join(self.work, "empty.md")
        with open(empty, "w") as f:
            f.write("\n\n---\n")
        code, _, err = cu.compose(empty, "--into=" + door)
        self.assertEqual((code, err.count(b"\n")), (1, 1), err)
        self.assertIn(b"the sources hold no text", err)
        bad_style = os.path.join(self.work, "bad.cfg")
        with open(bad_style, "w") as f:
            f.write("heading = purple\n")
        code, _, err = cu.compose(self.news, "--into=" + door, "--style=" + bad_style)
        self.assertEqual(code, 1)
        self.assertIn(b"bad.cfg:1: colour of heading", err)
        self.assertEqual(cu.snapshot(door), before)
        code, out, _ = cu.compose("--help")
        self.assertEqual(code, 0)
        self.assertIn(b"--into=DIR", out)

    def test_the_series_replaces_the_old_and_leaves_the_rest(self):
        door = self.door_dir(pages=(1, 2, 3, 4, 5), extra_pages=("MVOINFO.Ans",))
        os.rename(os.path.join(door, "MVO1.Ans"), os.path.join(door, "mvo1.ans"))
        others = {n: d for n, d in cu.snapshot(door).items() if not re.match(r"(?i)mvo\d+\.ans$", n)}
        code, _, err = cu.compose(self.news, "--into=" + door, "--max-pages=1")
        self.assertEqual(code, 0, err)
        self.assertEqual(err, b"")
        after = cu.snapshot(door)
        self.assertEqual(sorted(after), sorted(list(others) + ["mvo1.ans"]))
        self.assertEqual({n: after[n] for n in others}, others)
        # What does not fit is named.
        code, _, err = cu.compose(self.news, self.server.url("/news.xml"), "--into=" + door,
                                  "--max-pages=2")
        self.assertEqual(code, 0, err)
        self.assertEqual(err.count(b"\n"), 1, err)
        self.assertIn(b"over --max-pages=2, left out: " + self.server.url("/news.xml").encode()
                      + b" from its page 2", err)
        self.assertEqual(sorted(n for n in os.listdir(door) if n.lower().startswith("mvo")
                                and n != "MVOINFO.Ans"), ["MVO2.Ans", "mvo1.ans"])

    def test_a_session_browsing_while_compose_writes_sees_old_or_new_pages(self):
        versions = []
        for v in range(2):
            source = os.path.join(self.work, "v%d.md" % v)
            with open(source, "w") as f:
                f.write("".join("# Version %d page %d\n\n%s\n\n" % (v, p, ("word%d " % v) * 100)
                                for p in (1, 2)))
            versions.append(source)
        door = self.door_dir(pages=())
        self.assertEqual(cu.compose(versions[0], "--into=" + door)[0], 0)
        pages = {}
        for v, source in enumerate(versions):
            staging = self.temp_dir()
            self.assertEqual(cu.compose(source, "--into=" + staging)[0], 0)
            for k in (1, 2):
                pages.setdefault(k, set()).add(m.page_bytes(os.path.join(staging, "MVO%d.Ans" % k)))
        self.assertEqual(sorted(n for n in os.listdir(door) if n.startswith("MVO")),
                         ["MVO1.Ans", "MVO2.Ans"])

        stop = threading.Event()
        composed = []

        def keep_composing():
            while not stop.is_set():
                code = cu.compose(versions[len(composed) % 2], "--into=" + door)[0]
                composed.append(code)

        writer = threading.Thread(target=keep_composing)
        writer.start()
        try:
            session = self.door(door, *QUIET)
            caller = session.caller

            def press(key):
                caller.send(key)
                return caller.read_until(m.PASS_START, timeout=self.EXPECT_S)

            def page_shown(answer, page, turn):
                body = answer.split(m.CLEAR, 1)[1].split(m.pos(1, 5), 1)[0]
                self.assertIn(body, pages[page], "page %d, turn %d: a whole page" % (page, turn))

            page_shown(caller.read_until(m.PASS_START, timeout=self.EXPECT_S), 1, 0)
            # Browsing goes on until compose has replaced the series many times.
            # However slowly compose runs on a loaded machine (its one flush of
            # the file system waits for everything written there): only a
            # compose that never ends stops the browsing.
            turn, since, seen = 0, time.monotonic(), 0
            while turn < 20 or len(composed) < 20:
                turn += 1
                if len(composed) != seen:
                    since, seen = time.monotonic(), len(composed)
                self.assertLess(time.monotonic() - since, 120, "compose ran no more")
                self.assertTrue(writer.is_alive() or len(composed) >= 20, "compose stopped")
                page_shown(press(b"\r"), 2, turn)  # Next
                press(b"C")
                page_shown(press(b"\r"), 1, turn)  # Prev
                press(b"D")
        finally:
            stop.set()
            writer.join()
        self.assertTrue(composed and set(composed) == {0}, composed)


if __name__ == "__main__":
    unittest.main()
