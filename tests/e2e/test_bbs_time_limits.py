"""The minutes left of each BBS's drop file end the session, as the BBS
writes them: WWIV's DOOR32.SYS in seconds (through its STDIO pump, and on
its socket of comm type 0), DORINFO line 12 from WWIV, Magicka and
Synchronet. One minute each, all the cases at once, so the wait is paid
once."""
import os
import re
import sys
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "tools"))
import programs  # noqa: E402
import telnet_util as t  # noqa: E402
from caller_model import door_line  # noqa: E402
from fixtures import E2ETestCase  # noqa: E402
from synchronet_bbs import Synchronet  # noqa: E402
from waiting import eventually  # noqa: E402

QUIET = ("--local=none", "--speaker=none")
TIME_UP = door_line(b"Your time is up.")
LOG_LINE = re.compile(rb"\S+ (node .*)\n")
# A minute's limit must not end the session much before the minute.
EARLIEST_S = 50
LATEST_S = 120


class TimeLimitTest(E2ETestCase):
    def start_wwiv(self, mode, *options):
        door, _, port = t.start_wwiv(self, mode, self.door_dir(config=False), *options, *QUIET,
                                     minutes=1)
        return door, t.connect(self, "127.0.0.1", port)[1]

    def start_magicka(self, dropfile):
        d = self.door_dir(config=False)
        words = [programs.MIVONEWS, d, "--link=stdio", "--node=$1",
                 "--dropfile=$MAGICKA/node$1/" + dropfile, "--log=" + self.log, *QUIET]
        door, _, port = t.start_magicka(self, "telnet", words, minutes=1)
        return door, t.connect(self, "127.0.0.1", port)[1]

    def start_synchronet(self, dropfile):
        bbs = Synchronet(self.temp_dir("mivo-sbbs-node-"), node=3, minutes=1)
        bbs.write_drop_files()
        door = bbs.run(programs.MIVONEWS, [self.door_dir(config=False), "--link=stdio",
                                           "--dropfile=%n" + dropfile, "--log=" + self.log,
                                           *QUIET])
        self.addCleanup(door.close)
        return door, door.caller

    def test_a_minute_left_ends_each_session_with_its_line_after_a_minute(self):
        self.log = os.path.join(self.temp_dir(), "doors.log")
        log = "--log=" + self.log
        starts = {
            "WWIV door32.sys under the pump":
                lambda: self.start_wwiv("stdio", "--link=stdio", "--dropfile=%E", log),
            "WWIV door32.sys socket": lambda: self.start_wwiv("socket", "--dropfile=%E", log),
            "WWIV dorinfo1.def": lambda: self.start_wwiv("stdio", "--link=stdio",
                                                         "--dropfile=%D", log),
            "Magicka dorinfo1.def": lambda: self.start_magicka("dorinfo1.def"),
            "Synchronet DORINFO3.DEF": lambda: self.start_synchronet("DORINFO3.DEF"),
        }
        began = time.monotonic()
        sessions = {name: start() for name, start in starts.items()}
        results = {}

        def read(name, caller):
            got = caller.read_until(TIME_UP, timeout=LATEST_S)
            results[name] = (got, time.monotonic() - began)

        readers = [threading.Thread(target=read, args=(name, caller))
                   for name, (_, caller) in sessions.items()]
        for reader in readers:
            reader.start()
        for reader in readers:
            reader.join()
        for name, (door, _) in sessions.items():
            with self.subTest(name):
                got, seconds = results[name]
                self.assertIn(TIME_UP, got[-200:])
                self.assertGreaterEqual(seconds, EARLIEST_S)
        # How each ended: WWIV's DORINFO1.DEF names no node, Magicka's
        # script passes its node.
        expected = sorted([b'node %s "Jan Smit" time up, exit code 0' % n
                           for n in (b"3", b"3", b"-", b"2", b"3")])
        eventually(lambda: self.assertEqual(sorted(self.logged()), expected), "the log's lines")

    def logged(self):
        with open(self.log, "rb") as f:
            return LOG_LINE.findall(f.read())


if __name__ == "__main__":
    unittest.main()
