#!/usr/bin/env python3
"""How long mivonews-compose takes on a feed file of 1,000 items, and on a
Markdown file with ten pictures, from exec to its exit with the pages
written, and the most memory it takes.

    python3 bench/compose_time.py [--build DIR] [--runs N]

Writes an RSS 2.0 file of 1,000 items (each a title, an RFC 822 date, a
description of a few HTML paragraphs, a link; about 1 MiB) and composes it
into an empty directory N times (default 20) in each of two ways: as the
program does by default (the newest 20 items), and with --max-items=1000
--max-pages=9999 (every item laid out and written). Then ten pictures (PNGs
of 2048 x 1536, made here with zlib alone) named by a Markdown file, each
decoded, drawn as block art and laid out. The report gives the median and
the slowest wall time of each, the pages written and the largest peak
resident size of a run.
"""
import argparse
import os
import shutil
import statistics
import sys
import tempfile
import struct
import time
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))


def feed(items=1000):
    out = ['<?xml version="1.0" encoding="UTF-8"?><rss version="2.0"><channel>'
           "<title>A thousand items</title>"]
    for n in range(items):
        day, hour = n % 28 + 1, n % 24
        out.append(
            "<item><title>Item %d: the news of node %d</title>"
            "<link>https://bbs.example.org/news/%d</link>"
            "<pubDate>%s, %02d Jan 2027 %02d:00:00 GMT</pubDate><description>"
            "&lt;p&gt;Paragraph one of item %d, with &lt;b&gt;bold&lt;/b&gt; and "
            "&lt;a href='x'&gt;a link&lt;/a&gt;: the node answers again at 33600 baud, "
            "the sysop says \u201cthanks\u201d \u2013 5 \u20ac a year.&lt;/p&gt;"
            "&lt;p&gt;Paragraph two is a little longer so that it wraps onto a second line "
            "of the page and a third one too, as real summaries do.&lt;/p&gt;"
            "</description></item>" % (n, n % 16, n, "Mon", day, hour, n))
    out.append("</channel></rss>")
    return "".join(out).encode()


def png(width, height, seed):
    """An RGB PNG of a gradient with bands, different for each seed."""
    rows = []
    for y in range(height):
        g = (y * 255 // height + seed * 20) & 255
        row = bytearray(b"\0")
        row += bytes(((x * 255 // width) ^ (seed * 37)) & 255 if i == 0 else
                     g if i == 1 else ((x // 64 + y // 64) % 2) * 200
                     for x in range(0, width, 256) for i in range(3)) * 256
        rows.append(bytes(row[:1 + width * 3]))
    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data
                + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))
    return (b"\x89PNG\r\n\x1a\n"
            + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(b"".join(rows), 6)) + chunk(b"IEND", b""))


def timed(program, args, runs):
    """(times, pages of the last run, the most peak KiB) of runs into empty directories."""
    times, peak, pages = [], 0, 0
    work = os.path.dirname(args[0])
    for _ in range(runs):
        into = tempfile.mkdtemp(dir=work)
        start = time.perf_counter()
        pid = os.fork()
        if pid == 0:
            devnull = os.open(os.devnull, os.O_RDWR)
            os.dup2(devnull, 0)
            os.execv(program, [program] + args + ["--into=" + into])
        _, status, usage = os.wait4(pid, 0)
        times.append(time.perf_counter() - start)
        if os.waitstatus_to_exitcode(status) != 0:
            raise SystemExit("mivonews-compose failed")
        peak = max(peak, usage.ru_maxrss)
        pages = len(os.listdir(into))
        shutil.rmtree(into)
    return times, pages, peak


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default=os.path.join(HERE, "..", "build"))
    parser.add_argument("--runs", type=int, default=20)
    args = parser.parse_args()
    program = os.path.join(args.build, "src", "compose", "mivonews-compose")
    work = tempfile.mkdtemp(prefix="mivo-compose-bench-")
    try:
        path = os.path.join(work, "feed.xml")
        with open(path, "wb") as f:
            f.write(feed())
        print("feed: 1000 items, %d bytes" % os.path.getsize(path))
        news = os.path.join(work, "pictures.md")
        with open(news, "w") as f:
            for k in range(10):
                with open(os.path.join(work, "picture%d.png" % k), "wb") as p:
                    p.write(png(2048, 1536, k))
                f.write("## Picture %d\n\n![Picture %d](picture%d.png)\n\nSome words after it.\n\n"
                        % (k, k, k))
        print("pictures: 10 PNGs of 2048 x 1536, %d bytes in all"
              % sum(os.path.getsize(os.path.join(work, "picture%d.png" % k)) for k in range(10)))
        for label, run_args in (("newest 20 (default)", [path]),
                                ("all 1000 items", [path, "--max-items=1000", "--max-pages=9999"]),
                                ("ten pictures", [news])):
            times, pages, peak = timed(program, run_args, args.runs)
            print("%-20s median %6.1f ms, slowest %6.1f ms, %d pages, peak %.1f MiB"
                  % (label, statistics.median(times) * 1e3, max(times) * 1e3, pages,
                     peak / 1024))
    finally:
        shutil.rmtree(work, True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
