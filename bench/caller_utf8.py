#!/usr/bin/env python3
"""A UTF-8 caller beside a code page 437 one, on box art and on dense colour
art (bench/art_pages.py), through the real door on a socketpair.

    python3 bench/caller_utf8.py [--build DIR ...] [--runs N] [--size BYTES] [--cpu CPUS]

The session: start, page 1, the key for Next, the art as page 2, hang-up.
For each page and each build, two figures:
  - the UTF-8 caller's bytes per second (`--charset=utf8`, every other option
    at its default, counted from the key to the last byte the caller
    receives) over the same bytes in 32 KiB writes through a socketpair by a
    child process (the link alone), the two measured side by side, run by
    run;
  - the door's processor time for the whole session, UTF-8 caller over a
    code page 437 caller on the same link.
Beside them the first figure for the code page 437 caller (its bytes over
the link alone with them): what the door's own work (the page read, the
local screen's pass) leaves a caller whose copy costs nothing.
The UTF-8 caller's bytes are taken from one session of each build first (a
plain terminal's copy, the default, is not the caller model's) and every
timed session is checked against them. Every round runs each build and page
once, in an order turned from round to round, so that a busy machine weighs on all alike; several --build
directories are measured in one sitting. --cpu pins this script and what it
starts (taskset's list).
"""
import argparse
import os
import shutil
import socket
import statistics
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import art_pages  # noqa: E402
import door_throughput as dt  # noqa: E402
import programs  # noqa: E402  (tests/e2e, by door_throughput's path)
import door_dirs  # noqa: E402
from caller_model import KEY_BYTES  # noqa: E402
from door_process import Door  # noqa: E402

UTF8 = ("--charset=utf8",)


def drain(sock, quiet=0.3):
    """What the door sends until it has been quiet for a while."""
    out = bytearray()
    sock.settimeout(quiet)
    while True:
        try:
            got = sock.recv(1 << 20)
        except socket.timeout:
            return bytes(out)
        if not got:
            return bytes(out)
        out += got


def learn(d, options):
    """The bytes a caller on these options receives for page 1 and for the
    key to page 2, taken from one session of the door itself: a UTF-8
    caller's copy by default follows the console's rules for a plain
    terminal, which the caller model does not write; every timed session is
    then checked against them."""
    door = Door(d, "--local=none", "--speaker=none", *options)
    try:
        first = drain(door.sock)
        door.sock.sendall(KEY_BYTES["ENTER"])
        second = drain(door.sock)
    finally:
        door.hang_up()
        door.wait()
        door.close()
    return first, second


def key_to_page(d, options, first, expected):
    """As door_throughput.key_to_page, against bytes learnt beforehand."""
    door = Door(d, "--local=none", "--speaker=none", *options)
    try:
        if dt.read_all(door.sock, len(first)) != first:
            raise SystemExit("page 1: the caller received other bytes than before")
        t0 = time.perf_counter()
        door.sock.sendall(KEY_BYTES["ENTER"])
        got = dt.read_all(door.sock, len(expected))
        elapsed = time.perf_counter() - t0
    finally:
        door.hang_up()
        door.wait()
        door.close()
    if got != expected:
        raise SystemExit("page 2: the caller received other bytes than before")
    return elapsed, expected, door.cpu_seconds()


def page_dir(page):
    d = door_dirs.fill_door_dir(tempfile.mkdtemp(prefix="mivo-bench-"), pages=(1, 2))
    with open(os.path.join(d, "MVO2.Ans"), "wb") as f:
        f.write(page)
    return d


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    p.add_argument("--build", action="append",
                   help="build directory, may be given more than once "
                        "(default $MIVO_BUILD_DIR or build/)")
    p.add_argument("--size", type=int, default=1 << 20)
    p.add_argument("--runs", type=int, default=21)
    p.add_argument("--cpu", help="pin to these processors (as taskset -c takes them)")
    a = p.parse_args()
    if a.cpu:
        cpus = set()
        for part in a.cpu.split(","):
            lo, _, hi = part.partition("-")
            cpus.update(range(int(lo), int(hi or lo) + 1))
        os.sched_setaffinity(0, cpus)
    builds = a.build or [os.path.dirname(os.path.dirname(os.path.dirname(programs.MIVONEWS)))]
    doors = [os.path.join(b, "src", "viewer", "mivonews") for b in builds]
    dirs = {name: page_dir(make(a.size)) for name, make in art_pages.PAGES.items()}
    try:
        cells = [(b, name) for b in range(len(doors)) for name in dirs]
        got = {cell: {"door": [], "link": [], "utf8": [], "cp437": [], "cp437_door": [],
                      "cp437_link": []} for cell in cells}
        wire, plain, learnt = {}, {}, {}
        for b, name in cells:  # warm, and the bytes the link alone sends
            programs.MIVONEWS = doors[b]
            learnt[(b, name)] = learn(dirs[name], UTF8)
            wire[(b, name)] = key_to_page(dirs[name], UTF8, *learnt[(b, name)])[1]
            plain[name] = dt.key_to_page(dirs[name])[1]
        for r in range(a.runs):
            for k in range(len(cells)):
                cell = cells[(k + r) % len(cells)]
                b, name = cell
                programs.MIVONEWS = doors[b]
                g = got[cell]
                # The four in an order turned too.
                for step in range(4):
                    which = (step + r) % 4
                    if which == 0:
                        elapsed, _, cpu = key_to_page(dirs[name], UTF8, *learnt[cell])
                        g["door"].append(elapsed)
                        g["utf8"].append(cpu)
                    elif which == 1:
                        g["link"].append(dt.link_alone(wire[cell]))
                    elif which == 2:
                        elapsed, _, cpu = dt.key_to_page(dirs[name])
                        g["cp437_door"].append(elapsed)
                        g["cp437"].append(cpu)
                    else:
                        g["cp437_link"].append(dt.link_alone(plain[name]))
        print("%d rounds; pages of %d bytes at most" % (a.runs, a.size))
        for b, name in cells:
            g = got[(b, name)]
            n = len(wire[(b, name)])
            ratios = sorted(link / door for door, link in zip(g["door"], g["link"]))
            door_mb = n / statistics.median(g["door"]) / 1e6
            link_mb = n / statistics.median(g["link"]) / 1e6
            utf8, cp437 = statistics.median(g["utf8"]), statistics.median(g["cp437"])
            print("%s, %s page (%d bytes to the UTF-8 caller):" % (builds[b], name, n))
            print("  the UTF-8 caller's bytes: %.1f MB/s, the link alone %.1f MB/s: %.2f of the "
                  "medians; run by run median %.2f (%.2f to %.2f)"
                  % (door_mb, link_mb, door_mb / link_mb, statistics.median(ratios), ratios[0],
                     ratios[-1]))
            print("  the door's processor time: UTF-8 %.3f ms, CP437 %.3f ms: %.2f"
                  % (1000 * utf8, 1000 * cp437, utf8 / cp437))
            plain_ratios = sorted(link / door for door, link in zip(g["cp437_door"], g["cp437_link"]))
            print("  the CP437 caller's bytes (%d) over the link alone with them: %.2f of the "
                  "medians; run by run median %.2f"
                  % (len(plain[name]), statistics.median(g["cp437_link"]) / statistics.median(g["cp437_door"]),
                     statistics.median(plain_ratios)))
    finally:
        for d in dirs.values():
            shutil.rmtree(d, ignore_errors=True)


if __name__ == "__main__":
    main()
