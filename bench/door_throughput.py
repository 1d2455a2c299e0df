#!/usr/bin/env python3
"""How fast a page goes through the real door to a caller on a socketpair,
beside the link alone, and in how many write calls.

    python3 bench/door_throughput.py [--build DIR] [--size MIB] [--runs N]

Starts `mivonews DIR --link=fd:3 --local=none --speaker=none` on a door
directory whose page 2 is SIZE MiB of colour ANSI art (box and block glyphs,
a colour change every few cells), reads page 1, sends the caller's key for
Next, and times from the key to the last byte of what the key brings (page
2 and the menu bar). Beside it, in turns, the same bytes are written in
32 KiB writes through a socketpair by a child process that starts on a key,
to the same reader: the link alone. The report gives both medians and their
ratio, and the door's write calls for the page (strace, when it is there).
Page 2 again with `--telnet --charset=utf8`: the caller's bytes (the glyphs
as UTF-8, checked) beside the same bytes through the link alone, and the
door's processor time for the session beside the plain session's. The same
runs time the door's start-up and page 1 of box art on both paths.
"""
import argparse
import os
import random
import shutil
import socket
import statistics
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
import door_dirs  # noqa: E402
import programs  # noqa: E402
from caller_model import KEY_BYTES, DoorModel  # noqa: E402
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


def colour_art(size, seed=1):
    """size bytes of ANSI art: lines of 80 cells in runs of one to six glyphs,
    each run in its own colours."""
    rng = random.Random(seed)
    glyphs = bytes(range(0xB0, 0xE0))
    lines = []
    total = 0
    while total < size:
        line = bytearray()
        cells = 0
        while cells < 80:
            run = min(rng.randint(1, 6), 80 - cells)
            line += b"\x1b[%d;%d;%dm" % (rng.randint(0, 1), 30 + rng.randrange(8),
                                         40 + rng.randrange(8))
            line += bytes(rng.choice(glyphs) for _ in range(run))
            cells += run
        line += b"\x1b[0m\r\n"
        lines.append(bytes(line))
        total += len(line)
    return b"".join(lines)[:size]


def make_art_dir(size):
    d = door_dirs.fill_door_dir(tempfile.mkdtemp(prefix="mivo-bench-"), pages=(1, 2))
    with open(os.path.join(d, "MVO2.Ans"), "wb") as f:
        f.write(colour_art(size))
    return d


def read_all(sock, n, timeout=120):
    """The reader of both paths: n bytes into one buffer, as they come."""
    buf = bytearray(n)
    view = memoryview(buf)
    got = 0
    sock.settimeout(timeout)
    while got < n:
        r = sock.recv_into(view[got:], n - got)
        if r == 0:
            break
        got += r
    return bytes(buf[:got])


def key_to_page(d, options=()):
    """Seconds from the key for Next to the last byte of page 2, the bytes as
    the caller receives them, and the door's processor time for the session."""
    model = DoorModel(d, page_count=2)
    first = on_the_wire(model.start(), options)
    expected = on_the_wire(model.key("ENTER"), options, offers=False)
    door = Door(d, "--local=none", "--speaker=none", *options)
    try:
        if read_all(door.sock, len(first)) != first:
            raise SystemExit("page 1: the caller received other bytes than the door should send")
        t0 = time.perf_counter()
        door.sock.sendall(KEY_BYTES["ENTER"])
        got = read_all(door.sock, len(expected))
        elapsed = time.perf_counter() - t0
    finally:
        door.hang_up()
        door.wait()
        door.close()
    if got != expected:
        raise SystemExit("page 2: the caller received other bytes than the door should send")
    return elapsed, expected, door.cpu_seconds()


def link_alone(data, chunk=32 * 1024):
    """Seconds from a key to the last byte of data written in chunk-byte writes
    by a child process through a socketpair, to the same reader."""
    caller, writer_end = socket.socketpair()
    pid = os.fork()
    if pid == 0:
        caller.close()
        try:
            writer_end.recv(1)
            view = memoryview(data)
            for i in range(0, len(data), chunk):
                writer_end.sendall(view[i:i + chunk])
            writer_end.recv(1)  # until the reader hangs up
        finally:
            os._exit(0)
    writer_end.close()
    t0 = time.perf_counter()
    caller.sendall(b"\r")
    got = read_all(caller, len(data))
    elapsed = time.perf_counter() - t0
    caller.close()
    os.waitpid(pid, 0)
    if got != data:
        raise SystemExit("the link alone lost bytes")
    return elapsed


def strace_page_writes(d):
    """The door's write-family calls on the link for page 2 alone: a session
    to page 2 less one that hangs up at page 1, both under strace."""
    if not shutil.which("strace"):
        return None
    model = DoorModel(d, page_count=2)
    first = model.start()
    second = model.key("ENTER")
    counts = []
    for keys in ((), ("ENTER",)):
        fd, out = tempfile.mkstemp(prefix="mivo_strace_")
        os.close(fd)
        try:
            door = Door(d, "--local=none", "--speaker=none",
                        wrapper=["strace", "-f", "-e", "trace=write,writev,sendto,sendmsg",
                                 "-o", out])
            read_all(door.sock, len(first))
            for key in keys:
                door.sock.sendall(KEY_BYTES[key])
                read_all(door.sock, len(second))
            door.hang_up()
            door.wait()
            door.close()
            with open(out) as f:
                counts.append(sum(1 for line in f
                                  if line.split(" ", 1)[-1].lstrip().startswith(
                                      ("write(3,", "writev(3,", "sendto(3,", "sendmsg(3,"))))
        finally:
            os.unlink(out)
    return counts[1] - counts[0]


def syscw(pid):
    with open("/proc/%d/io" % pid) as f:
        for line in f:
            if line.startswith("syscw:"):
                return int(line.split()[1])
    return None


TELNET_UTF8 = ("--telnet", "--charset=utf8")


def on_the_wire(expected, options, offers=True):
    """The door's bytes as a telnet caller that answers nothing gets them in
    UTF-8: the offers first, glyphs as UTF-8, a CR without LF as CR NUL."""
    if not options:
        return expected
    text = expected.decode("cp437").encode("utf-8")
    text = text.replace(b"\r", b"\r\x00").replace(b"\r\x00\n", b"\r\n")
    return OFFERS + text if offers else text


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
    cpu = door.cpu_seconds()
    door.close()
    if got != expected:
        raise SystemExit("the caller received other bytes than the door should send")
    return page_len / elapsed / 1e6, writes, cpu


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    p.add_argument("--build", help="build directory (default $MIVO_BUILD_DIR or build/)")
    p.add_argument("--size", type=float, default=1.0, help="page size in MiB (default 1)")
    p.add_argument("--runs", type=int, default=21)
    a = p.parse_args()
    if a.build:
        programs.MIVONEWS = os.path.join(a.build, "src", "viewer", "mivonews")
    size = int(a.size * (1 << 20))
    art = make_art_dir(size)
    d, page_len = make_dir(size)
    try:
        print("page 2: %d bytes of colour art, %d runs" % (size, a.runs))
        door_s, link_s = [], []
        expected = key_to_page(art)[1]  # warm
        for _ in range(a.runs):
            door_s.append(key_to_page(art)[0])
            link_s.append(link_alone(expected))
        door_mb = len(expected) / statistics.median(door_s) / 1e6
        link_mb = len(expected) / statistics.median(link_s) / 1e6
        print("the key to page 2's last byte through the door: median %.1f MB/s "
              "(%.2f ms)" % (door_mb, 1000 * statistics.median(door_s)))
        print("the same %d bytes in 32 KiB writes through a socketpair: median %.1f MB/s "
              "(%.2f ms)" % (len(expected), link_mb, 1000 * statistics.median(link_s)))
        # Each door run beside the link run next to it: a busy machine moves
        # both, so the ratios vary less than the speeds.
        ratios = sorted(link / door for door, link in zip(door_s, link_s))
        print("door / link alone: %.2f of the medians; run by run median %.2f (%.2f to %.2f)"
              % (door_mb / link_mb, statistics.median(ratios), ratios[0], ratios[-1]))
        writes = strace_page_writes(art)
        if writes is not None:
            print("door write calls on the link for page 2 (strace): %d, %.0f bytes per call"
                  % (writes, len(expected) / writes))

        print("page 2 with %s: the key to the last byte the caller receives, beside the "
              "same bytes in 32 KiB writes through a socketpair, %d runs" % (" ".join(TELNET_UTF8), a.runs))
        door_s, link_s, cpu_plain, cpu_utf8 = [], [], [], []
        wire = key_to_page(art, TELNET_UTF8)[1]  # warm
        for _ in range(a.runs):
            elapsed, _, cpu = key_to_page(art, TELNET_UTF8)
            door_s.append(elapsed)
            cpu_utf8.append(cpu)
            link_s.append(link_alone(wire))
            cpu_plain.append(key_to_page(art)[2])
        door_mb = len(wire) / statistics.median(door_s) / 1e6
        link_mb = len(wire) / statistics.median(link_s) / 1e6
        ratios = sorted(link / door for door, link in zip(door_s, link_s))
        print("the caller's bytes (%d): median %.1f MB/s through the door, %.1f MB/s the link "
              "alone: %.2f of the medians; run by run median %.2f (%.2f to %.2f)"
              % (len(wire), door_mb, link_mb, door_mb / link_mb, statistics.median(ratios),
                 ratios[0], ratios[-1]))
        print("the door's processor time for the session: median %.2f ms translated, %.2f ms "
              "plain: %.2f" % (1000 * statistics.median(cpu_utf8), 1000 * statistics.median(cpu_plain),
                               statistics.median(cpu_utf8) / statistics.median(cpu_plain)))

        print("page 1 of box art: %d bytes, %d runs, start-up included" % (page_len, a.runs))
        paths = ((), TELNET_UTF8)
        # The two paths take turns, so a busy machine weighs on both alike.
        runs = [[one_run(d, page_len, options) for options in paths] for _ in range(a.runs)]
        cpu = []
        for i, options in enumerate(paths):
            results = [run[i] for run in runs]
            speeds = sorted(r[0] for r in results)
            cpu.append(statistics.median(r[2] for r in results))
            print("throughput%s: median %.1f MB/s (min %.1f, max %.1f), start-up included; "
                  "the door's processor time: median %.2f ms"
                  % (" with " + " ".join(options) if options else "",
                     speeds[len(speeds) // 2], speeds[0], speeds[-1], 1000 * cpu[-1]))
        # The caller's clock also counts the kernel and the reader moving the
        # translated page's extra bytes; the door's own time is its work.
        print("the door's processor time translated / plain: %.2f" % (cpu[1] / cpu[0]))
    finally:
        shutil.rmtree(d, ignore_errors=True)
        shutil.rmtree(art, ignore_errors=True)


if __name__ == "__main__":
    main()
