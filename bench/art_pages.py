#!/usr/bin/env python3
"""The benchmarks' art pages, made from a fixed seed, so that every tree
measures the same bytes.

    python3 bench/art_pages.py DIR [--size BYTES]

writes box.ans and dense.ans (SIZE bytes each at most, default 1 MiB) into
DIR, for charset_bench (`--pages=DIR`) and anything else that wants them.

box: box art, one colour string a line and long runs of glyphs and words
between (the page docs/performance.md has measured since the caller's copy
was first timed). dense: colour art as drawing programs save it, a colour
change every 1 to 8 cells, box, shade and block glyphs and letters
throughout, every line within 80 columns, a cursor position every five
lines.
"""
import argparse
import os
import random

# The glyph classes of code page 437 that art is drawn in.
BOX = bytes(range(0xB3, 0xDB))  # single and double lines, corners, crossings
SHADE = bytes((0xB0, 0xB1, 0xB2))
BLOCK = bytes((0xDB, 0xDC, 0xDD, 0xDE, 0xDF))
LETTERS = b"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz   "
CLASSES = (BOX, SHADE, BLOCK, LETTERS)


def box_art(size):
    """Lines of 70 cells, one colour string each: up to size bytes, whole lines."""
    line = b"\x1b[0;1;32m" + b"\xc9\xcd page \xbb " * 7 + b"\r\n"
    return line * (size // len(line))


def _colour(rng):
    """A colour string in one of the forms art files hold."""
    fg, bg = 30 + rng.randrange(8), 40 + rng.randrange(8)
    form = rng.randrange(6)
    if form == 0:
        return b"\x1b[0;%d;%dm" % (fg, bg)
    if form == 1:
        return b"\x1b[0;1;%d;%dm" % (fg, bg)
    if form == 2:
        return b"\x1b[%d;%dm" % (fg, bg)
    if form == 3:
        return b"\x1b[1;%dm" % fg
    if form == 4:
        return b"\x1b[%dm" % fg
    return b"\x1b[%dm" % bg


def dense_art(size, seed=31):
    """Up to size bytes of dense colour art, whole lines: each line 60 to 79
    cells of runs of one to eight glyphs of one class, each run after a
    colour string; every fifth line starts with a cursor position."""
    rng = random.Random(seed)
    out = bytearray()
    line_no = 0
    while True:
        line = bytearray()
        if line_no % 5 == 0:
            line += b"\x1b[%d;1H" % (1 + line_no % 24)
        width = rng.randint(60, 79)
        cells = 0
        while cells < width:
            run = min(rng.randint(1, 8), width - cells)
            glyphs = rng.choice(CLASSES)
            line += _colour(rng)
            line += bytes(rng.choice(glyphs) for _ in range(run))
            cells += run
        line += b"\x1b[0m\r\n"
        if len(out) + len(line) > size:
            return bytes(out)
        out += line
        line_no += 1


PAGES = {"box": box_art, "dense": dense_art}


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    p.add_argument("dir")
    p.add_argument("--size", type=int, default=1 << 20)
    a = p.parse_args()
    os.makedirs(a.dir, exist_ok=True)
    for name, make in PAGES.items():
        with open(os.path.join(a.dir, name + ".ans"), "wb") as f:
            f.write(make(a.size))


if __name__ == "__main__":
    main()
