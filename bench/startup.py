#!/usr/bin/env python3
"""How long the door takes from exec to the caller's first byte, beside a
trivial static C program that does the least the door must do.

    python3 bench/startup.py [--build DIR] [--runs N]

Builds the trivial program with the C compiler (static, -O2): it opens and
reads the configuration, the door information file and page 1, lists the
door directory, and writes the page to descriptor 3. Then both are started
in turns, N times each (default 20), on a socketpair as descriptor 3: the
door as `mivonews DIR --link=fd:3 --local=none --speaker=none`. Each run is
timed from just before posix_spawn to the first byte read on the caller's
end; the report gives the medians and their ratio.
"""
import argparse
import os
import shutil
import socket
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
import door_dirs  # noqa: E402
import programs  # noqa: E402

TRIVIAL_C = r"""
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

static char buf[4096];

static long slurp(const char *dir, const char *name) {
  char path[4096];
  int n = 0;
  while (*dir) path[n++] = *dir++;
  path[n++] = '/';
  while (*name) path[n++] = *name++;
  path[n] = 0;
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  long got = read(fd, buf, sizeof buf);
  close(fd);
  return got;
}

int main(int argc, char **argv) {
  if (argc < 2) return 2;
  slurp(argv[1], "Mivonews.cfg");
  slurp(argv[1], "dorinfo1.def");
  DIR *d = opendir(argv[1]);
  if (d) {
    while (readdir(d)) {
    }
    closedir(d);
  }
  long page = slurp(argv[1], "MVO1.Ans");
  if (page > 0) write(3, buf, (size_t)page);
  struct pollfd p = {3, POLLIN, 0};
  poll(&p, 1, -1);  /* until the caller hangs up */
  return 1;
}
"""


def build_trivial(work):
    source = os.path.join(work, "trivial.c")
    binary = os.path.join(work, "trivial")
    with open(source, "w") as f:
        f.write(TRIVIAL_C)
    cc = os.environ.get("CC", "cc")
    subprocess.run([cc, "-O2", "-static", "-o", binary, source], check=True)
    return binary


def time_to_first_byte(argv):
    """Seconds from posix_spawn to the first byte on the caller's end."""
    caller, door_end = socket.socketpair()
    moved = None
    if door_end.fileno() == 3:
        moved = os.dup(3)
    actions = [(os.POSIX_SPAWN_DUP2, moved if moved is not None else door_end.fileno(), 3),
               (os.POSIX_SPAWN_OPEN, 0, os.devnull, os.O_RDONLY, 0),
               (os.POSIX_SPAWN_OPEN, 1, os.devnull, os.O_WRONLY, 0),
               (os.POSIX_SPAWN_OPEN, 2, os.devnull, os.O_WRONLY, 0)]
    t0 = time.perf_counter()
    pid = os.posix_spawn(argv[0], argv, os.environ, file_actions=actions)
    first = caller.recv(1)
    elapsed = time.perf_counter() - t0
    door_end.close()
    if moved is not None:
        os.close(moved)
    caller.close()
    os.waitpid(pid, 0)
    if not first:
        raise SystemExit("%s sent nothing" % argv[0])
    return elapsed


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    p.add_argument("--build", help="build directory (default $MIVO_BUILD_DIR or build/)")
    p.add_argument("--runs", type=int, default=20)
    a = p.parse_args()
    mivonews = (os.path.join(a.build, "src", "viewer", "mivonews") if a.build
                else programs.MIVONEWS)
    work = tempfile.mkdtemp(prefix="mivo-startup-")
    try:
        d = os.path.join(work, "door")
        os.mkdir(d)
        door_dirs.fill_door_dir(d)
        trivial = build_trivial(work)
        commands = {"door": [mivonews, d, "--link=fd:3", "--local=none", "--speaker=none"],
                    "trivial": [trivial, d]}
        for argv in commands.values():  # page cache and loader warm
            time_to_first_byte(argv)
        times = {name: [] for name in commands}
        # Taking turns, so a busy machine weighs on both alike.
        for _ in range(a.runs):
            for name, argv in commands.items():
                times[name].append(time_to_first_byte(argv))
        medians = {name: statistics.median(t) for name, t in times.items()}
        for name, t in times.items():
            print("%-8s exec to the first byte: median %.3f ms (min %.3f, max %.3f), %d runs"
                  % (name, 1000 * medians[name], 1000 * min(t), 1000 * max(t), len(t)))
        print("door / trivial static program: %.2f" % (medians["door"] / medians["trivial"]))
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
