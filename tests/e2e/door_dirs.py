"""Door directories for the tests: numbered pages, a configuration file
that names a DORINFO1.DEF beside them, the closing files; or a copy of the
demo."""
import os
import shutil

import programs

DORINFO_COM1 = (b"TEST BBS\r\nSYS\r\nOP\r\nCOM1\r\n38400 BAUD,N,8,1\r\n0\r\nJANE\r\nCALLER\r\n"
                b"TOWN\r\n1\r\n100\r\n60\r\n")
DORINFO_COM0 = DORINFO_COM1.replace(b"COM1", b"COM0")


def _write(d, name, data):
    with open(os.path.join(d, name), "wb") as f:
        f.write(data)


def fill_door_dir(d, pages=(1, 2, 3), extra_pages=(), dorinfo=DORINFO_COM1, config=True,
                  closing=True, page_size=None):
    """Writes into the empty directory d: pages MVO<n>.Ans for each n (page 1
    a long one of page_size bytes if given), extra_pages by name, the door
    information file, the configuration (if config) and the closing files
    (if closing)."""
    _write(d, "dorinfo1.def", dorinfo)
    if config:
        _write(d, "Mivonews.cfg",
               os.path.join(d, "dorinfo1.def").encode() + b"\r\n" + d.encode() + b"\r\n")
    for n in pages:
        if page_size and n == 1:
            line = b"\x1b[0;1;32m" + b"long page " * 7 + b"\r\n"
            page = line * (page_size // len(line) + 1)
        else:
            page = (b"\x1b[0;1;3%dm" % n + b"Page number %d\r\n" % n
                    + b"\x1b[5;10H\xc9\xcd\xcd\xbb\x1a trailer never sent")
        _write(d, "MVO%d.Ans" % n, page)
    for name in extra_pages:
        _write(d, name, b"an unnumbered page\x1a")
    if closing:
        _write(d, "Endnews.ans", b"\x1b[10;10H\x1b[0;1;36mEnd of the news art\x1a")
        _write(d, "Endmivo.ans", b"\x1b[10;10H\x1b[0;1;35mGoodbye art\x1a")
    return d


def copy_demo(d):
    """The demo's pages and local-session files into the directory d."""
    for name in os.listdir(programs.DEMO_DIR):
        if not name.endswith(".py"):
            shutil.copy(os.path.join(programs.DEMO_DIR, name), d)
    return d
