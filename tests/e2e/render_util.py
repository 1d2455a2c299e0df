"""Helpers for the picture and web page tests: the cells the door's emulator
makes of a page, the VGA palette, the console font read independently of the
program, and the check of a picture against the cells, cell by cell."""
import gzip
import os
import subprocess
import tempfile

import programs

FONT = "/usr/share/consolefonts/default8x16.psf.gz"
COLS, ROWS, CW, CH = 80, 24, 8, 16

VGA = [0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
       0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF,
       0xFFFF55, 0xFFFFFF]
VGA = [((c >> 16) & 255, (c >> 8) & 255, c & 255) for c in VGA]

# The PC's glyphs of the codes that Python's cp437 codec leaves as controls.
LOW = (" \u263a\u263b\u2665\u2666\u2663\u2660\u2022\u25d8\u25cb\u25d9\u2642\u2640\u266a\u266b"
       "\u263c\u25ba\u25c4\u2195\u203c\u00b6\u00a7\u25ac\u21a8\u2191\u2193\u2192\u2190\u221f"
       "\u2194\u25b2\u25bc")

BLANKS = (0x00, 0x20, 0xFF)
FULL_BLOCK = 0xDB


def glyph_char(code):
    if code < 32:
        return LOW[code]
    if code == 0x7F:
        return "\u2302"
    return bytes([code]).decode("cp437")


def load_font():
    """{CP437 code: 16 rows of 8 bits} from the console font, through its own
    Unicode table."""
    data = gzip.open(FONT).read()
    assert data[:2] == b"\x36\x04" and data[3] == 16, "a PSF1 font of 8 x 16"
    count = 512 if data[2] & 1 else 256
    glyphs = [data[4 + i * 16:4 + i * 16 + 16] for i in range(count)]
    by_char, at = {}, 4 + count * 16
    for i in range(count):
        seq = False
        while True:
            v = int.from_bytes(data[at:at + 2], "little")
            at += 2
            if v == 0xFFFF:
                break
            if v == 0xFFFE:
                seq = True
            elif not seq:
                by_char.setdefault(chr(v), glyphs[i])
    return {code: by_char[glyph_char(code)] for code in range(256)}


def run(*args, **kw):
    return subprocess.run([programs.MIVONEWS] + list(args), capture_output=True, timeout=60,
                          stdin=subprocess.DEVNULL, **kw)


def parse_cells(dump):
    """--format=cells output as 24 rows of 80 (char, attr)."""
    lines = dump.decode().split("\n")[:ROWS]
    return [[(int(t[:2], 16), int(t[2:], 16)) for t in line.split(" ")] for line in lines]


def cells_of(path):
    r = run("--render", path, "--format=cells")
    assert r.returncode == 0, r.stderr
    return parse_cells(r.stdout)


def page_file(data, directory):
    f = tempfile.NamedTemporaryFile(suffix=".ans", dir=directory, delete=False)
    f.write(data)
    f.close()
    return f.name


def colours(attr):
    """(foreground, background) RGB of an attribute; bit 7 blinks, so the
    background is one of the eight dark colours."""
    return VGA[attr & 15], VGA[(attr >> 4) & 7]


def png_mismatches(image, cells, font, limit=5):
    """Where the picture differs from the cells drawn with the font: a list of
    (col, row, x, y, seen, wanted), at most limit long."""
    rgb = image.convert("RGB")
    px = rgb.load()
    bad = []
    for row in range(ROWS):
        for col in range(COLS):
            code, attr = cells[row][col]
            fg, bg = colours(attr)
            glyph = font[code]
            for y in range(CH):
                for x in range(CW):
                    want = fg if glyph[y] & (0x80 >> x) else bg
                    seen = px[col * CW + x, row * CH + y]
                    if seen != want:
                        bad.append((col + 1, row + 1, x, y, seen, want))
                        if len(bad) >= limit:
                            return bad
    return bad
