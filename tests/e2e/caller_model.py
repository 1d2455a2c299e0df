"""What the caller must receive, built from the door's rules: the bytes of
the door's screens, and a model of a session that gives the bytes each key
must bring."""
import os

ESC = b"\x1b"
ANSI_DIGIT = b"04261537"


def color(fg, bg):
    s = ESC + b"[0;"
    if fg > 7:
        s += b"1;"
        fg -= 8
    if bg > 7:
        s += b"5;"
        bg -= 8
    return s + b"3" + ANSI_DIGIT[fg % 8:fg % 8 + 1] + b";4" + ANSI_DIGIT[bg % 8:bg % 8 + 1] + b"m"


def pos(row, col):
    return ESC + b"[%d;%dH" % (row, col)


CLEAR = ESC + b"[2J"


def door_line(text):
    """A line the door writes itself at its end (the idle and time-up
    goodbyes): light grey on black, alone on row 24, nothing after it."""
    return color(7, 0) + pos(24, 1) + ESC + b"[K" + text


PASS_START = color(0, 0) + pos(24, 1)
MENU_BAR = color(15, 0) + pos(23, 10) + b"[ Next ]    [ Prev ]    [ Exit ]"
TITLE = b"Mivo-News v1.2\xe12"
CREDIT = b"by Mivo-Productions"


def highlight(choice):
    buttons = {1: (11, b" Next "), 2: (23, b" Prev "), 3: (35, b" Exit ")}
    column, label = buttons[choice]
    return color(11, 1) + pos(23, column) + label + color(15, 0)


def page_line(page, count):
    return color(15, 0) + b"Page (%d) of (%d)" % (page, count)


def colour_cycle(text, offset, row, steps, colours):
    out = b""
    for i in range(1, len(text) + 1):
        for k in range(1, steps + 1):
            if k <= 9:
                out += color(colours[k - 1], 0)
            out += pos(row, offset + i) + text[i - 1:i]
    return out


def closing_screen(file_bytes, headline):
    return (CLEAR + file_bytes + pos(1, 1) + color(3, 0) + headline
            + colour_cycle(TITLE, 1, 2, 3, [11, 7, 14])
            + colour_cycle(CREDIT, 18, 2, 4, [8, 7, 15, 7]) + pos(22, 1))


def page_bytes(path):
    """A page as it goes out: up to its first 1Ah."""
    with open(path, "rb") as f:
        return f.read().split(b"\x1a", 1)[0]


KEY_BYTES = {"C": b"C", "D": b"D", "ENTER": b"\r", "RIGHT": ESC + b"[C", "LEFT": ESC + b"[D",
             "UP": ESC + b"[A", "c": b"c", "x": b"x"}


class DoorModel:
    """The caller's view of one session in a door directory: the bytes each
    key must bring. Files are looked at when the door would look at them."""

    def __init__(self, door_dir, page_count):
        self.dir = door_dir
        self.page_count = page_count
        self.current = 1
        self.choice = 1
        self.end_of_pages = False
        self.ended = False

    def _page(self, n):
        return os.path.join(self.dir, "MVO%d.Ans" % n)

    def _closing_file(self, name):
        path = os.path.join(self.dir, name)
        return page_bytes(path) if os.path.isfile(path) else b""

    def _show_current_page(self):
        out = CLEAR
        if os.path.isfile(self._page(self.current)):
            out += page_bytes(self._page(self.current))
        else:
            self.end_of_pages = True
        if not self.end_of_pages:
            out += pos(1, 5)
        return out + page_line(self.current, self.page_count)

    def start(self):
        """From start-up to the first wait for a key. The first clear goes to
        no port: the door information has not been read yet."""
        return self._show_current_page() + MENU_BAR + highlight(1) + PASS_START

    def key(self, name):
        """The bytes after one key, up to the next wait (or the end)."""
        nav = name in ("C", "D", "ENTER", "RIGHT", "LEFT")
        out = b""
        if nav:
            out += color(15, 0)
            if name in ("D", "LEFT"):
                self.choice = max(1, self.choice - 1)
            if name in ("C", "RIGHT"):
                self.choice = min(3, self.choice + 1)
        if name == "ENTER":
            if self.choice == 1:
                self.current += 1
                out += self._show_current_page()
            elif self.choice == 2:
                self.current = max(1, self.current - 1)
                out += CLEAR
                if os.path.isfile(self._page(self.current)):
                    out += page_bytes(self._page(self.current))
                out += pos(1, 5) + page_line(self.current, self.page_count)
            else:
                self.ended = True
                return out + closing_screen(self._closing_file("Endmivo.ans"), b"End of Mivo-News")
        if nav:
            out += MENU_BAR + highlight(self.choice)
        if self.end_of_pages:
            self.ended = True
            return out + closing_screen(self._closing_file("Endnews.ans"), b"End of The NewsPages")
        return out + PASS_START
