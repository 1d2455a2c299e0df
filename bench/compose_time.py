#!/usr/bin/env python3
"""How long mivonews-compose takes on a feed file of 1,000 items, from exec
to its exit with the pages written.

    python3 bench/compose_time.py [--build DIR] [--runs N]

Writes an RSS 2.0 file of 1,000 items (each a title, an RFC 822 date, a
description of a few HTML paragraphs, a link; about 1 MiB) and composes it
into an empty directory N times (default 20) in each of two ways: as the
program does by default (the newest 20 items), and with --max-items=1000
--max-pages=9999 (every item laid out and written). The report gives the
median and the slowest wall time of each, and the pages written.
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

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
        for label, extra in (("newest 20 (default)", []),
                             ("all 1000 items", ["--max-items=1000", "--max-pages=9999"])):
            times = []
            pages = 0
            for _ in range(args.runs):
                into = tempfile.mkdtemp(dir=work)
                start = time.perf_counter()
                subprocess.run([program, path, "--into=" + into] + extra, check=True,
                               stdin=subprocess.DEVNULL)
                times.append(time.perf_counter() - start)
                pages = len(os.listdir(into))
                shutil.rmtree(into)
            print("%-20s median %6.1f ms, slowest %6.1f ms, %d pages"
                  % (label, statistics.median(times) * 1e3, max(times) * 1e3, pages))
    finally:
        shutil.rmtree(work, True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
