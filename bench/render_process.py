#!/usr/bin/env python3
"""`mivonews --render` as a whole process (start, the file, the cells
formatted and written) on the emulator benchmark's corpora, beside libvterm
fed the same bytes in-process and a trivial static C program's start.

    python3 bench/render_process.py [--build DIR] [--runs N] [--door MIVONEWS]

The corpora come from `bench/emulator_bench --write-corpora=DIR` (plain
CP437 text, colour ANSI art, the door's traffic, 1 MiB each). Each
`mivonews --render FILE` writes its cells to a pipe that is read whole, timed
from just before posix_spawn to the child's exit,
N times (default 30) in turns with the trivial program that reads the file;
libvterm's time per corpus is emulator_bench's BM_Libvterm median, run in
the same sitting.
"""
import argparse
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
CORPORA = ("plain", "ansi_art", "door")

TRIVIAL_C = r"""
#include <fcntl.h>
#include <unistd.h>
static char buf[65536];
int main(int argc, char **argv) {
  if (argc < 2) return 2;
  int fd = open(argv[1], O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 1;
  while (read(fd, buf, sizeof buf) > 0) {
  }
  close(fd);
  write(1, "cursor 1 1 attr 03\n", 19);
  return 0;
}
"""


def spawn_and_read(argv):
    """Seconds from posix_spawn to the child's exit, its output read whole."""
    r, w = os.pipe()
    t0 = time.perf_counter()
    pid = os.posix_spawn(argv[0], argv, os.environ,
                         file_actions=[(os.POSIX_SPAWN_DUP2, w, 1), (os.POSIX_SPAWN_CLOSE, r)])
    os.close(w)
    out = bytearray()
    while True:
        chunk = os.read(r, 65536)
        if not chunk:
            break
        out += chunk
    _, status = os.waitpid(pid, 0)
    elapsed = time.perf_counter() - t0
    os.close(r)
    if status != 0:
        raise SystemExit("%s failed: status %d" % (" ".join(argv), status))
    return elapsed, bytes(out)


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    p.add_argument("--build", default=os.environ.get("MIVO_BUILD_DIR", "build"),
                   help="build directory (default $MIVO_BUILD_DIR or build/)")
    p.add_argument("--runs", type=int, default=30)
    p.add_argument("--door", help="another mivonews to time (an older build, say)")
    a = p.parse_args()
    door = a.door or os.path.join(a.build, "src", "viewer", "mivonews")
    bench = os.path.join(a.build, "bench", "emulator_bench")
    work = tempfile.mkdtemp(prefix="mivo-render-")
    try:
        subprocess.run([bench, "--write-corpora=" + work], check=True)
        trivial = os.path.join(work, "trivial")
        with open(trivial + ".c", "w") as f:
            f.write(TRIVIAL_C)
        subprocess.run([os.environ.get("CC", "cc"), "-O2", "-static", "-o", trivial,
                        trivial + ".c"], check=True)
        vterm = json.loads(subprocess.run(
            [bench, "--benchmark_filter=BM_Libvterm", "--benchmark_min_time=0.5",
             "--benchmark_repetitions=3", "--benchmark_report_aggregates_only=true",
             "--benchmark_format=json"], check=True, capture_output=True, text=True).stdout)
        vterm_s = {}
        for b in vterm["benchmarks"]:
            if b.get("aggregate_name") == "median":
                which = int(b["run_name"].split("/")[1])
                vterm_s[CORPORA[which]] = b["real_time"] / 1e9  # given in ns
        print("%d runs each, medians; libvterm in-process from emulator_bench" % a.runs)
        for name in CORPORA:
            path = os.path.join(work, name + ".ans")
            size = os.path.getsize(path)
            door_s, trivial_s = [], []
            spawn_and_read([door, "--render", path])  # warm the page cache
            for _ in range(a.runs):
                door_s.append(spawn_and_read([door, "--render", path])[0])
                trivial_s.append(spawn_and_read([trivial, path])[0])
            d = statistics.median(door_s)
            t = statistics.median(trivial_s)
            line = ("%-8s --render %.2f ms (%.0f MB/s), trivial program %.2f ms" %
                    (name, 1000 * d, size / d / 1e6, 1000 * t))
            if name in vterm_s:
                line += ", libvterm in-process %.2f ms: --render is %.1fx libvterm" % (
                    1000 * vterm_s[name], vterm_s[name] / d)
            print(line)
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
