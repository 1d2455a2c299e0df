#!/usr/bin/env python3
"""The door's processor time for a whole session (start, page 1, the key for
Next, page 2 of colour art, hang-up) on each kind of link, the sessions alone.

    python3 bench/session_cpu.py [--build DIR] [--size BYTES] [--runs N]

Page 2 is SIZE bytes (default 1 MiB) of bench/door_throughput.py's colour
art. Each round runs one session of every kind, in an order turned by one
from round to round, since the first session after a pause costs more than
the rest; the caller's bytes are checked as door_throughput.py checks them.
Reports the medians and each kind's ratio to the plain session's.
"""
import argparse
import os
import shutil
import statistics
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import door_throughput as dt  # noqa: E402
import programs  # noqa: E402

# door_throughput's own caller: plain, or UTF-8 over telnet.
door_throughput_wire = dt.on_the_wire

KINDS = (
    ("plain", ()),
    ("telnet", ("--telnet",)),
    ("utf8", ("--charset=utf8",)),
    ("telnet+utf8", dt.TELNET_UTF8),
)


def on_the_wire(expected, options, offers=True):
    """door_throughput's caller, for each kind: UTF-8 with or without telnet,
    CP437 over telnet (FF doubled, a CR without LF as CR NUL)."""
    if options == ("--telnet",):
        text = expected.replace(b"\xff", b"\xff\xff").replace(b"\r", b"\r\x00")
        text = text.replace(b"\r\x00\n", b"\r\n")
        return dt.OFFERS + text if offers else text
    if options == ("--charset=utf8",):
        return expected.decode("cp437").encode("utf-8")
    return door_throughput_wire(expected, options, offers)


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    p.add_argument("--build", help="build directory (default $MIVO_BUILD_DIR or build/)")
    p.add_argument("--size", type=int, default=1 << 20)
    p.add_argument("--runs", type=int, default=31)
    a = p.parse_args()
    if a.build:
        programs.MIVONEWS = os.path.join(a.build, "src", "viewer", "mivonews")
    dt.on_the_wire = on_the_wire
    art = dt.make_art_dir(a.size)
    try:
        cpu = {name: [] for name, _ in KINDS}
        for name, options in KINDS:  # warm
            dt.key_to_page(art, options)
        for r in range(a.runs):
            for k in range(len(KINDS)):
                name, options = KINDS[(k + r) % len(KINDS)]
                cpu[name].append(dt.key_to_page(art, options)[2])
        plain = statistics.median(cpu["plain"])
        print("page 2: %d bytes of colour art, %d rounds" % (a.size, a.runs))
        for name, _ in KINDS:
            m = statistics.median(cpu[name])
            print("%-12s the door's processor time: median %.3f ms, %.2f x plain"
                  % (name, 1000 * m, m / plain))
    finally:
        shutil.rmtree(art, ignore_errors=True)


if __name__ == "__main__":
    main()
