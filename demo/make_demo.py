#!/usr/bin/env python3
"""Writes the demo news pages, closing screens and local-session files, and
the example picture (dusk.png) with the Markdown source that uses it
(pictures.md), for mivonews-compose.

Run from anywhere: python3 demo/make_demo.py. Every page file is CP437 bytes;
pages end with 1Ah. Rows 1 (columns 5-19: the page line), 22 and 23 (the menu
bar) and 24 (where the door parks the cursor) are left free.
"""
import math
import os
import struct
import zlib

ESC = b"\x1b"
CR_LF = b"\r\n"
EOF = b"\x1a"

# CP437 box drawing and shading.
DBL_TL, DBL_TR, DBL_BL, DBL_BR, DBL_H, DBL_V = b"\xc9", b"\xbb", b"\xc8", b"\xbc", b"\xcd", b"\xba"
SGL_TL, SGL_TR, SGL_BL, SGL_BR, SGL_H, SGL_V = b"\xda", b"\xbf", b"\xc0", b"\xd9", b"\xc4", b"\xb3"
LIGHT, MEDIUM, DARK, FULL = b"\xb0", b"\xb1", b"\xb2", b"\xdb"
BULLET, DOT = b"\xfe", b"\xfa"

# PC colour number to the ANSI digit (ANSI counts red, green, blue the other way).
ANSI_DIGIT = [0, 4, 2, 6, 1, 5, 3, 7]


def sgr(fg, bg=0):
    """ESC[0;...m for PC colours: bright foregrounds as bold, bright backgrounds as blink."""
    parts = ["0"]
    if fg > 7:
        parts.append("1")
    if bg > 7:
        parts.append("5")
    parts.append("3%d" % ANSI_DIGIT[fg % 8])
    parts.append("4%d" % ANSI_DIGIT[bg % 8])
    return ESC + ("[" + ";".join(parts) + "m").encode()


def at(row, col):
    return ESC + ("[%d;%dH" % (row, col)).encode()


def text(s):
    return s.encode("ascii")


def double_box(top, left, height, width, fg, bg):
    out = at(top, left) + sgr(fg, bg) + DBL_TL + DBL_H * (width - 2) + DBL_TR
    for r in range(top + 1, top + height - 1):
        out += at(r, left) + DBL_V + b" " * (width - 2) + DBL_V
    out += at(top + height - 1, left) + DBL_BL + DBL_H * (width - 2) + DBL_BR
    return out


def single_box(top, left, height, width, fg, bg):
    out = at(top, left) + sgr(fg, bg) + SGL_TL + SGL_H * (width - 2) + SGL_TR
    for r in range(top + 1, top + height - 1):
        out += at(r, left) + SGL_V + b" " * (width - 2) + SGL_V
    out += at(top + height - 1, left) + SGL_BL + SGL_H * (width - 2) + SGL_BR
    return out


def headline(title):
    """Row 1 from column 25, clear of the page line at columns 5-19."""
    return at(1, 25) + sgr(14) + text(title)


def page1():
    out = headline("MIVO-NEWS - the demo news pages")
    out += double_box(3, 8, 10, 64, 11, 1)
    lines = [
        (14, "Welcome to the Mivo-News demo"),
        (15, ""),
        (7, "These pages come with the door, to show what it does:"),
        (7, "colours, CP437 box art, cursor positioning, AVATAR codes"),
        (7, "and a little ANSI music."),
        (15, ""),
        (10, "Move with C / D or the arrow keys, confirm with Enter."),
    ]
    for i, (fg, line) in enumerate(lines):
        if line:
            out += at(4 + i, 12) + sgr(fg, 1) + text(line)
    # A shaded bar, dark to light and back.
    out += at(14, 8)
    for fg, block in [(8, LIGHT), (8, MEDIUM), (7, DARK), (15, FULL)]:
        out += sgr(fg) + block * 8
    for fg, block in [(15, FULL), (7, DARK), (8, MEDIUM), (8, LIGHT)]:
        out += sgr(fg) + block * 8
    out += single_box(16, 8, 5, 30, 13, 0)
    out += at(17, 10) + sgr(13) + BULLET + sgr(7) + text(" News: page 2 has colours")
    out += at(18, 10) + sgr(13) + BULLET + sgr(7) + text(" Page 3 speaks AVATAR")
    out += at(19, 10) + sgr(13) + BULLET + sgr(7) + text(" Page 4 plays a tune")
    out += single_box(16, 42, 5, 30, 3, 0)
    out += at(18, 45) + sgr(11) + text("Placed with ESC[row;colH")
    out += sgr(7)
    return out + EOF


def page2():
    out = headline("The sixteen colours")
    out += at(3, 8) + sgr(7) + text("Foregrounds 0-15 (bright ones are bold) on backgrounds 0-7:")
    for bg in range(8):
        out += at(5 + bg, 8)
        for fg in range(16):
            out += sgr(fg, bg) + text(" %2d " % fg)
    out += at(14, 8) + sgr(7) + text("Bright backgrounds arrive as blink:")
    out += at(15, 8) + sgr(15, 12) + text(" white on light red, blinking ")
    out += sgr(7) + text("  ") + sgr(14, 9) + text(" yellow on light blue ")
    # Plain SGR codes, without the leading reset, also work.
    out += at(17, 8) + ESC + b"[0m" + ESC + b"[1;32m" + text("ESC[1;32m") + ESC + b"[0;36m"
    out += text(" and ") + ESC + b"[33;41m" + text("ESC[33;41m") + ESC + b"[0m"
    out += at(19, 8) + sgr(8) + DOT * 64 + sgr(7)
    return out + EOF


def avatar_attr(attr):
    return b"\x16\x01" + bytes([attr])


def avatar_goto(row, col):
    return b"\x16\x08" + bytes([row, col])


def avatar_repeat(ch, count):
    return b"\x19" + ch + bytes([count])


def avatar_pattern(pattern, count):
    return b"\x16\x19" + bytes([len(pattern) - 1]) + pattern + bytes([count])


def avatar_fill(attr, ch, rows, cols):
    """Fills from the cursor: rows + 1 high, cols + 1 wide."""
    return b"\x16\x0d" + bytes([attr]) + ch + bytes([rows, cols])


def page3():
    out = avatar_goto(1, 25) + avatar_attr(0x0E) + text("AVATAR codes")
    out += avatar_goto(3, 8) + avatar_attr(0x1F) + DBL_TL + avatar_repeat(DBL_H, 62) + DBL_TR
    for r in range(4, 8):
        out += avatar_goto(r, 8) + DBL_V + avatar_repeat(b" ", 62) + DBL_V
    out += avatar_goto(8, 8) + DBL_BL + avatar_repeat(DBL_H, 62) + DBL_BR
    out += avatar_goto(4, 11) + avatar_attr(0x1E) + text("^V^A sets the attribute, ^V^H moves the cursor,")
    out += avatar_goto(5, 11) + text("^Y repeats one character, ^V^Y repeats a pattern,")
    out += avatar_goto(6, 11) + text("^V^M fills an area. The box above is ^Y repeats.")
    out += avatar_goto(10, 8) + avatar_attr(0x0B) + avatar_pattern(LIGHT + MEDIUM + DARK + FULL, 16)
    out += avatar_goto(11, 8) + avatar_attr(0x0D) + avatar_pattern(text("-=*="), 16)
    out += avatar_goto(13, 8) + avatar_fill(0x2A, MEDIUM, 5, 19)
    out += avatar_goto(13, 30) + avatar_fill(0x4E, DARK, 5, 19)
    out += avatar_goto(13, 52) + avatar_fill(0x13, LIGHT, 5, 19)
    out += avatar_goto(15, 12) + avatar_attr(0x2F) + text(" green ")
    out += avatar_goto(15, 35) + avatar_attr(0x4F) + text(" red ")
    out += avatar_goto(15, 56) + avatar_attr(0x1F) + text(" blue ")
    out += avatar_goto(20, 8) + avatar_attr(0x07) + text("(An AVATAR terminal shows this page as the sysop sees it.)")
    return out + EOF


def page4():
    out = headline("A little tune")
    out += double_box(3, 20, 7, 40, 14, 4)
    out += at(5, 24) + sgr(15, 4) + text("This page carries ANSI music:")
    out += at(6, 24) + sgr(11, 4) + text("ESC[M, the notes, then ^N.")
    out += at(7, 24) + sgr(7, 4) + text("Terminals that play it, do.")
    out += at(11, 8) + sgr(7) + text("The door waits while the tune plays on the local speaker.")
    # The music string goes on a row of its own: terminals without ANSI music
    # take ESC[M as "delete line" there.
    out += at(20, 1) + sgr(0) + ESC + b"[MF T180 L16 O4 C E G > C8 P16 < G C4" + b"\x0e"
    out += at(13, 8) + sgr(10) + text("That was the last news page. Next shows the closing screen.")
    out += sgr(7)
    return out + EOF


def closing(lines, fg, bg):
    out = double_box(5, 14, 9, 52, fg, bg)
    for i, (colour, line) in enumerate(lines):
        out += at(7 + i, 16 + (48 - len(line)) // 2) + sgr(colour, bg) + text(line)
    out += at(16, 14) + sgr(8)
    for block in [LIGHT, MEDIUM, DARK, FULL, DARK, MEDIUM, LIGHT]:
        out += block * 7
    return out + sgr(7) + EOF


def endnews():
    return closing([(15, "That was all the news for today."), (0, ""), (11, "Thank you for reading!")], 11, 1)


def endmivo():
    return closing([(15, "You left the news pages."), (0, ""), (14, "See you next time.")], 14, 4)


def dorinfo(port_line, speed_line, first, last):
    lines = ["MIVO DEMO BBS", "DEMO", "SYSOP", port_line, speed_line, "0", first, last,
             "Amsterdam", "1", "255", "999"]
    return CR_LF.join(l.encode("ascii") for l in lines) + CR_LF


def dusk_pixel(x, y, width, height):
    """The BBS's mast on a hill at dusk, in bands of the PC's own colours:
    the sky from blue to yellow, the sun, two hills, the mast and its light."""
    fx, fy = x / width, y / height
    aspect = height / width
    far_hill = 0.70 + 0.06 * math.sin(fx * 6.0 + 0.5)
    near_hill = 0.80 + 0.07 * math.sin(fx * 4.0 + 2.0)
    if fy > near_hill:
        return (85, 255, 85)  # light green
    if fy > far_hill:
        return (0, 170, 0)  # green
    if abs(fx - 0.72) < 0.012 and fy > 0.30:
        return (85, 85, 85)  # the mast, dark grey
    if math.hypot(fx - 0.72, (fy - 0.28) * aspect) < 0.02:
        return (255, 85, 85)  # its light, light red
    if math.hypot(fx - 0.30, (fy - 0.66) * aspect) < 0.10:
        return (255, 255, 85)  # the sun, yellow
    # A bright band only beside dark ones: a cell shows a bright colour in
    # its foreground alone, so two bright halves cannot share one.
    bands = [(0, 0, 170), (85, 85, 255), (170, 0, 170), (255, 85, 255), (170, 0, 0),
             (170, 85, 0)]
    return bands[min(len(bands) - 1, int(fy / far_hill * len(bands)))]


def png(width, height, pixel):
    """An 8-bit RGB PNG of pixel(x, y, width, height), with zlib alone."""
    raw = b"".join(b"\0" + bytes(c for x in range(width) for c in pixel(x, y, width, height))
                   for y in range(height))

    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data
                + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))
    return (b"\x89PNG\r\n\x1a\n"
            + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


PICTURES_MD = """# Pictures in the news

Pictures in a Markdown file, a feed's items or a picture file of its own
become block art on the news pages: CP437 blocks in the sixteen colours.

![The mast of the Mivo BBS at dusk](dusk.png)

The picture's alt text stands under it. One that cannot be read leaves its
text in its place, and the news is written all the same.
"""


FILES = {
    "MVO1.Ans": page1,
    "MVO2.Ans": page2,
    "MVO3.Ans": page3,
    "MVO4.Ans": page4,
    "Endnews.ans": endnews,
    "Endmivo.ans": endmivo,
    # The local session's door information: port 0 makes it local only.
    "Mivonews.Dat": lambda: dorinfo("COM0", "0 BAUD,N,8,1", "Local", "Sysop"),
    # Line 1 names the door information file read after Mivonews.Dat: the
    # same file, relative, so the demo works from this directory.
    "Mivonews.lcl": lambda: b"Mivonews.Dat" + CR_LF + b"." + CR_LF,
    # mivonews-compose's example: mivonews-compose pictures.md --into=DIR
    "dusk.png": lambda: png(320, 200, dusk_pixel),
    "pictures.md": lambda: PICTURES_MD.encode("utf-8"),
}


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    for name, make in FILES.items():
        with open(os.path.join(here, name), "wb") as f:
            f.write(make())


if __name__ == "__main__":
    main()
