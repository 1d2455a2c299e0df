"""A busy multi-node BBS on one machine: 200 door sessions at once, each on
its own socketpair with a scripted caller who pages about at random and then
exits, pages past the end or hangs up. Every session must end with the right
exit code, every caller who stayed must receive exactly the bytes of what it
did, and no door may be left running. Prints sessions per second, processor
time and private memory per session (also to $MIVO_BUILD_DIR/load_report.txt).
Then 200 browsing sessions at once (start, two pages, hang-up) of the door
and of a bare static program that only reads and sends the same files, for
the door's memory and processor time as a ratio to that yardstick's."""
import os
import random
import selectors
import statistics
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import caller_model as m  # noqa: E402
import door_dirs  # noqa: E402
import processes  # noqa: E402
import programs  # noqa: E402
from door_process import Door, first_difference  # noqa: E402
from fixtures import E2ETestCase  # noqa: E402

SESSIONS = 200
SEED = int(os.environ.get("MIVO_LOAD_SEED", "9"))
QUIET = ("--local=none", "--speaker=none")
SNDBUF = 8192          # the door blocks on a caller that has not read a long page yet
DEADLINE_S = 120.0     # the whole run; a healthy run takes a fraction of this
STALL_S = 30.0         # one session without progress
HANG_UP_SHARE = 0.3
MAX_RANDOM_KEYS = 14
NAV_KEYS = ["C", "D", "RIGHT", "LEFT", "ENTER", "ENTER"]


def long_page(size):
    line = b"\x1b[0;1;3%dm" % 2 + b"a long page line, " * 4 + b"\r\n"
    return (line * (size // len(line) + 1))[:size] + b"\x1a not sent"


def make_directories(root):
    """Three kinds of door directory: short pages with closing files, a long
    page in the middle, and a gap in the series with no closing files."""
    dirs = []
    layouts = [dict(pages=(1, 2, 3, 4, 5), count=5),
             dict(pages=(1, 2, 3), count=3, long_page=2),
             dict(pages=(1, 2, 4), count=3, closing=False, extra=("MVOINFO.Ans",))]
    for i, layout in enumerate(layouts):
        target = os.path.join(root, "node%d" % i)
        os.mkdir(target)
        door_dirs.fill_door_dir(target, pages=layout["pages"], extra_pages=layout.get("extra", ()),
                                closing=layout.get("closing", True))
        if "long_page" in layout:
            with open(os.path.join(target, "MVO%d.Ans" % layout["long_page"]), "wb") as f:
                f.write(long_page(96 * 1024))
        dirs.append((target, layout["count"] + len(layout.get("extra", ()))))
    return dirs


def make_script(rng, door_dir, page_count):
    """The keys of one session with what each must bring, from the model, and
    where (if at all) the caller hangs up: (response index, bytes of it read)."""
    model = m.DoorModel(door_dir, page_count)
    responses = [model.start()]
    keys = []
    while not model.ended and len(keys) < MAX_RANDOM_KEYS:
        key = rng.choice(NAV_KEYS)
        keys.append(key)
        responses.append(model.key(key))
    for key in ("C", "C", "ENTER"):  # to Exit, if the pages have not ended it yet
        if model.ended:
            break
        keys.append(key)
        responses.append(model.key(key))
    hang_up = None
    if rng.random() < HANG_UP_SHARE:
        # Only before the last response: after it the door may already have
        # ended on its own. A cut of 0 is right after the key (or at start-up).
        index = rng.randrange(len(responses) - 1)
        hang_up = (index, rng.randint(0, len(responses[index])))
    return keys, responses, hang_up


class Session:
    def __init__(self, number, door, keys, responses, hang_up, rng):
        self.number = number
        self.door = door
        self.keys = keys
        self.responses = responses
        self.hang_up = hang_up
        self.rng = rng
        self.index = 0                # response being received
        self.got = bytearray()        # of that response
        self.received = bytearray()   # all of it, for the report of a failure
        self.next_key_at = None       # pausing before the next key
        self.caller_done = False
        self.error = None
        self.memory_kib = None
        self.last_progress = time.monotonic()

    @property
    def hung_up(self):
        return self.hang_up is not None

    def expected_code(self):
        return 1 if self.hung_up else 0

    def want(self):
        """How many bytes of the current response may still be read."""
        if self.index >= len(self.responses):
            return 65536  # after the end only end of file may come
        limit = len(self.responses[self.index])
        if self.hang_up and self.hang_up[0] == self.index:
            limit = self.hang_up[1]
        return limit - len(self.got)

    def fail(self, why):
        if self.error is None:
            self.error = "session %d (%s, keys %s, hang-up %s): %s" % (
                self.number, self.door_dir_name(), self.keys, self.hang_up, why)
        self.finish_caller()

    def door_dir_name(self):
        return self.dir_name

    def finish_caller(self):
        self.caller_done = True
        self.next_key_at = None
        self.door.hang_up()


class LoadRun:
    def __init__(self, dirs, root):
        self.rng = random.Random(SEED)
        self.root = root
        self.selector = selectors.DefaultSelector()
        self.sessions = []
        self.reaped = 0
        for n in range(SESSIONS):
            door_dir, count = dirs[n % len(dirs)]
            srng = random.Random(self.rng.random())
            keys, responses, hang_up = make_script(srng, door_dir, count)
            door = Door(door_dir, *QUIET, sndbuf=SNDBUF,
                           stderr_path=os.path.join(root, "err%d" % n))
            s = Session(n, door, keys, responses, hang_up, srng)
            s.dir_name = os.path.basename(door_dir)
            s.pidfd = os.pidfd_open(door.pid)
            s.started_at = time.monotonic()
            self.selector.register(door.sock, selectors.EVENT_READ, ("link", s))
            self.selector.register(s.pidfd, selectors.EVENT_READ, ("exit", s))
            self.sessions.append(s)
            # A hang-up during start-up: the caller goes before reading a byte.
            if hang_up == (0, 0):
                self.selector.unregister(door.sock)
                s.finish_caller()

    def run(self):
        deadline = time.monotonic() + DEADLINE_S
        while self.reaped < len(self.sessions):
            now = time.monotonic()
            if now > deadline:
                for s in self.sessions:
                    if s.door.status is None:
                        s.fail("still running at the deadline")
                        s.door.kill()
                break
            waits = [s.next_key_at for s in self.sessions if s.next_key_at is not None]
            timeout = max(0.0, min(waits) - now) if waits else 0.5
            for key, _ in self.selector.select(min(timeout, 0.5)):
                kind, s = key.data
                if kind == "link":
                    self.on_readable(s)
                else:
                    self.on_exit(s)
            now = time.monotonic()
            for s in self.sessions:
                if s.next_key_at is not None and now >= s.next_key_at:
                    self.press(s)
                elif (s.door.status is None and now - s.last_progress > STALL_S):
                    s.fail("no progress for %.0f s; received %d bytes of response %d" % (
                        STALL_S, len(s.got), s.index))
                    s.door.kill()

    def on_readable(self, s):
        want = s.want()
        if want <= 0 and s.index < len(s.responses):
            # Nothing is due now: whatever comes is too much.
            want = 65536
        try:
            chunk = s.door.sock.recv(min(want, 65536))
        except OSError as e:
            chunk = b""
            if s.index < len(s.responses):
                s.fail("link error %s" % e)
        s.last_progress = time.monotonic()
        if not chunk:
            self.selector.unregister(s.door.sock)
            if s.index < len(s.responses) and not s.caller_done:
                s.fail("end of file after %d of %d bytes of response %d: %s" % (
                    len(s.got), len(s.responses[s.index]), s.index,
                    first_difference(bytes(s.got), s.responses[s.index])))
            s.finish_caller()
            return
        if s.index >= len(s.responses):
            s.fail("bytes after the end: %r" % chunk[:60])
            return
        s.got += chunk
        s.received += chunk
        expected = s.responses[s.index]
        if not expected.startswith(bytes(s.got)) or s.next_key_at is not None:
            s.fail("response %d: %s" % (s.index, first_difference(bytes(s.got), expected)))
            return
        if s.hang_up and s.hang_up == (s.index, len(s.got)):
            self.selector.unregister(s.door.sock)
            s.finish_caller()
            return
        if len(s.got) == len(expected):
            if s.memory_kib is None:  # the door now waits for a key
                try:
                    s.memory_kib = processes.private_kib(s.door.pid)
                except OSError:
                    pass
            s.index += 1
            s.got = bytearray()
            if s.index < len(s.responses):
                s.next_key_at = time.monotonic() + s.rng.uniform(0.0, 0.03)

    def press(self, s):
        s.next_key_at = None
        key = s.keys[s.index - 1]
        try:
            s.door.sock.sendall(m.KEY_BYTES[key])
        except OSError as e:
            s.fail("could not send %s: %s" % (key, e))
            return
        s.last_progress = time.monotonic()
        if s.hang_up == (s.index, 0):
            self.selector.unregister(s.door.sock)
            s.finish_caller()

    def on_exit(self, s):
        if s.door.poll() is None:
            return
        s.ended_at = time.monotonic()
        self.selector.unregister(s.pidfd)
        os.close(s.pidfd)
        self.reaped += 1


def browse_at_once(door_dir, expected, program=None):
    """SESSIONS sessions at once on door_dir: each caller reads expected[0],
    presses Enter, reads expected[1] and hangs up. The private memory (KiB) of
    each while it waits for the key, its processor time (s), and the
    failures."""
    doors = [Door(door_dir, *QUIET, program=program) for _ in range(SESSIONS)]
    memory, cpu, errors = [], [], []
    try:
        for door in doors:
            got = door.caller.read_exactly(len(expected[0]), timeout=30)
            if got != expected[0]:
                errors.append("first screen: " + first_difference(got, expected[0]))
            memory.append(processes.private_kib(door.pid))
        for door in doors:
            door.caller.send(m.KEY_BYTES["ENTER"])
            got = door.caller.read_exactly(len(expected[1]), timeout=30)
            if got != expected[1]:
                errors.append("after Enter: " + first_difference(got, expected[1]))
            door.hang_up()
        for door in doors:
            if door.wait(30) != 1:
                errors.append("exit code %s after the hang-up" % door.status)
            cpu.append(door.cpu_seconds())
    finally:
        for door in doors:
            door.close()
    return memory, cpu, errors


class LoadTest(E2ETestCase):
    def setUp(self):
        processes.raise_open_file_limit(4 * SESSIONS + 256)
        self.root = self.temp_dir("mivo-load-")

    def test_200_sessions_at_once(self):
        dirs = make_directories(self.root)
        start = time.monotonic()
        run = LoadRun(dirs, self.root)
        self.addCleanup(lambda: [s.door.close() for s in run.sessions])
        run.run()
        elapsed = time.monotonic() - start

        errors = [s.error for s in run.sessions if s.error]
        for s in run.sessions:
            if s.error:
                continue
            if s.door.status != s.expected_code():
                errors.append("session %d (%s, keys %s, hang-up %s): exit code %s, expected %d; "
                              "stderr %r" % (s.number, s.dir_name, s.keys, s.hang_up,
                                             s.door.status, s.expected_code(), s.door.stderr()))
                continue
            err = s.door.stderr()
            if s.hung_up and len(err.splitlines()) != 1:
                errors.append("session %d: after a hang-up one line on standard error, not %r"
                              % (s.number, err))
            if not s.hung_up and err:
                errors.append("session %d: a regular end writes nothing on standard error: %r"
                              % (s.number, err))
        self.assertEqual(errors[:5], [], "%d of %d sessions went wrong" % (len(errors), SESSIONS))
        self.assertEqual(run.reaped, SESSIONS, "every door reaped")
        self.assertEqual(processes.processes_mentioning(self.root), [], "doors left running")

        hang_ups = sum(1 for s in run.sessions if s.hung_up)
        cpu = [s.door.cpu_seconds() for s in run.sessions]
        memory = [s.memory_kib for s in run.sessions if s.memory_kib]
        keys = sum(len(s.keys) for s in run.sessions)
        events = sorted([(s.started_at, 1) for s in run.sessions]
                        + [(s.ended_at, -1) for s in run.sessions])
        running = peak = 0
        for _, step in events:
            running += step
            peak = max(peak, running)
        received = sum(len(s.received) for s in run.sessions)
        report = (
            "door load: %d sessions at once (%d hung up, %d keys, %.1f MiB to the callers) "
            "on %d cores\n"
            "  peak doors running at once: %d\n"
            "  wall time %.2f s: %.1f sessions/s\n"
            "  processor time per session (utime+stime): mean %.1f ms, max %.1f ms\n"
            "  private memory per waiting door (Private_Clean+Private_Dirty): "
            "mean %d KiB, max %d KiB (%d sampled)\n" % (
                SESSIONS, hang_ups, keys, received / 1048576.0, len(os.sched_getaffinity(0)), peak,
                elapsed,
                SESSIONS / elapsed, 1000 * statistics.mean(cpu), 1000 * max(cpu),
                statistics.mean(memory), max(memory), len(memory)))
        # The yardstick, in the same run: browsing sessions of the door and of
        # the bare program on the same files, 200 of each at once.
        door_dir = dirs[0][0]
        model = m.DoorModel(door_dir, dirs[0][1])
        door_memory, door_cpu, door_errors = browse_at_once(
            door_dir, (model.start(), model.key("ENTER")))
        files = []
        for n in (1, 2):
            with open(os.path.join(door_dir, "MVO%d.Ans" % n), "rb") as f:
                files.append(f.read())
        bare_memory, bare_cpu, bare_errors = browse_at_once(door_dir, files,
                                                            program=programs.BARE_SESSION)
        self.assertEqual((door_errors + bare_errors)[:5], [], "browsing sessions")
        report += (
            "  browsing sessions (start, two pages, hang-up), %d at once, beside a bare static "
            "program's on the same files:\n"
            "    private memory while waiting: door mean %d KiB, bare %d KiB: %.2fx\n"
            "    processor time per session: door mean %.2f ms, bare %.2f ms: %.2fx\n" % (
                SESSIONS, statistics.mean(door_memory), statistics.mean(bare_memory),
                statistics.mean(door_memory) / statistics.mean(bare_memory),
                1000 * statistics.mean(door_cpu), 1000 * statistics.mean(bare_cpu),
                statistics.mean(door_cpu) / statistics.mean(bare_cpu)))
        print("\n" + report, end="")
        try:
            with open(os.path.join(programs.BUILD_DIR, "load_report.txt"), "w") as f:
                f.write(report)
        except OSError:
            pass
        self.assertGreater(len(memory), SESSIONS // 2, "memory sampled while doors wait")


if __name__ == "__main__":
    unittest.main()
