#!/usr/bin/env python3
"""How fast a page goes through the real door to a caller on a socketpair,
and in how many write calls.

    python3 bench/door_throughput.py [--build DIR] [--size MIB] [--runs N]

Starts `mivonews DIR --link=fd:3 --local=none --speaker=none` on a door
directory whose page 1 is SIZE MiB of coloured text with box art, and the
same with `--telnet --charset=utf8` (the caller's bytes checked after the
telnet offers, with the glyphs as UTF-8), reads everything the
caller receives up to the first wait for a key, and reports MB/s (page bytes
over the time from start to the first wait) and the door's write calls for
the page (strace -c when strace is there, else /proc/PID/io syscw, which
does not count send() on a socket).
"""
import argparse
import os
import shutil
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
import door_dirs  # noqa: E402
import programs  # noqa: E402
from caller_model import DoorModel  # noqa: E402
from door_process import Door  # noqa: E402
from telnet_util import OFFERS  # noqa: E402


def make_dir(size):
    d = door_dirs.fill_door_dir(tempfile.mkdtemp(prefix="mivo-bench-"), pages=(1,),
                                page_size=size)
    with open(os.path.join(d, "MVO1.Ans"), "rb") as f:
        page = f.read()
    # Exactly size bytes of page, cut at a line end.
    page = page.replace(b"long page", b"\xc9\xcd page \xbb", 2 * size)[:size]
    with open(os.path.join(d, "MVO1.Ans"), "wb") as f:
        f.write(page)
    return d, len(page)


def syscw(pid):
    with open("/proc/%d/io" % pid) as f:
        for line in f:
            if line.startswith("syscw:"):
                return int(line.split()[1])
    return None


TELNET_UTF8 = ("--telnet", "--charset=utf8")


def on_the_wire(expected, options):
    """The door's bytes as a telnet caller that answers nothing gets them in
    UTF-8: the offers first, glyphs as UTF-8, a CR without LF as CR NUL."""
    if not options:
        return expected
    text = expected.decode("cp437").encode("utf-8")
    return OFFERS + text.replace(b"\r", b"\r\x00").replace(b"\r\x00\n", b"\r\n")


def one_run(d, page_len, options=()):
    model = DoorModel(d, page_count=1)
    expected = on_the_wire(model.start(), options)
    t0 = time.monotonic()
    door = Door(d, "--local=none", "--speaker=none", *options)
    got = door.caller.read_exactly(len(expected), timeout=120)
    elapsed = time.monotonic() - t0
    writes = syscw(door.pid)
    door.hang_up()
    door.wait()
    door.close()
    if got != expected:
        raise SystemExit("the caller received other bytes than the door should send")
    return page_len / elapsed / 1e6, writes


def strace_writes(d):
    """strace's count of write-family calls for start-up and page 1."""
    if not shutil.which("strace"):
        return None
    fd, out = tempfile.mkstemp(prefix="mivo_strace_")
    os.close(fd)
    try:
        expected = DoorModel(d, page_count=1).start()
        door = Door(d, "--local=none", "--speaker=none",
                    wrapper=["strace", "-f", "-c", "-e", "trace=write,writev,sendto,sendmsg",
                             "-o", out])
        door.caller.read_exactly(len(expected), timeout=120)
        # The caller hangs up while the door waits for a key.
        door.hang_up()
        door.wait()
        door.close()
        with open(out) as f:
            rows = [line.split() for line in f if line.split()[-1:] and
                    line.split()[-1] in ("write", "writev", "sendto", "sendmsg")]
        return {row[-1]: int(row[3]) for row in rows}
    finally:
        os.unlink(out)


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    p.add_argument("--build", help="build directory (default $MIVO_BUILD_DIR or build/)")
    p.add_argument("--size", type=float, default=1.0, help="page size in MiB (default 1)")
    p.add_argument("--runs", type=int, default=5)
    a = p.parse_args()
    if a.build:
        programs.MIVONEWS = os.path.join(a.build, "src", "viewer", "mivonews")
    d, page_len = make_dir(int(a.size * (1 << 20)))
    try:
        print("page: %d bytes, %d runs" % (page_len, a.runs))
        paths = ((), TELNET_UTF8)
        # The two paths take turns, so a busy machine weighs on both alike.
        runs = [[one_run(d, page_len, options) for options in paths] for _ in range(a.runs)]
        for i, options in enumerate(paths):
            results = [run[i] for run in runs]
            speeds = sorted(r[0] for r in results)
            print("throughput%s: median %.1f MB/s (min %.1f, max %.1f), start-up included"
                  % (" with " + " ".join(options) if options else "",
                     speeds[len(speeds) // 2], speeds[0], speeds[-1]))
        traced = strace_writes(d)
        if traced is not None:
            calls = sum(traced.values())
            print("write-family calls for start-up and page 1 (strace -c, the hang-up line "
                  "included): %d %s, %.0f page bytes per call" % (calls, traced, page_len / calls))
        else:
            # syscw counts write() and writev() only, not send() on a socket.
            print("write calls for start-up and page 1 (/proc/PID/io syscw): %s" % results[-1][1])
    finally:
        shutil.rmtree(d, ignore_errors=True)


if __name__ == "__main__":
    main()
