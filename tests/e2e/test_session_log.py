"""--log=PATH: the line each session adds to a log that several doors share,
and a log that cannot be written."""
import datetime
import os
import re
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import programs  # noqa: E402
from caller_model import KEY_BYTES, DoorModel  # noqa: E402
from fixtures import E2ETestCase  # noqa: E402

QUIET = ("--local=none", "--speaker=none")
# 5:30 east of UTC, whatever the machine's zone.
ZONE = dict(os.environ, TZ="XYZ-5:30")
LINE = re.compile(r"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\+05:30) (.*)\n")


def door32(name, node):
    return b"\r\n".join([b"2", b"97", b"38400", b"Test BBS", b"1", name, b"jc", b"20", b"60",
                         b"1", node]) + b"\r\n"


class SessionLogTest(E2ETestCase):
    def drop_file(self, data):
        path = os.path.join(self.temp_dir("mivo-node-"), "DOOR32.SYS")
        with open(path, "wb") as f:
            f.write(data)
        return path

    def start(self, d, *options):
        door = self.door(d, *QUIET, *options, env=ZONE)
        start = DoorModel(d, page_count=3).start()
        self.assertEqual(door.caller.read_exactly(len(start)), start)
        return door

    def exit_by_the_menu(self, door, d):
        model = DoorModel(d, page_count=3)
        model.start()
        self.keys_bring(door.caller, model, ("RIGHT", "RIGHT", "ENTER"))
        self.assertTrue(model.ended)

    def test_two_nodes_add_a_line_each_to_one_log(self):
        d = self.door_dir(config=False)
        log = os.path.join(self.temp_dir(), "doors.log")
        began = datetime.datetime.now(datetime.timezone.utc).replace(microsecond=0)

        first = self.start(d, "--dropfile=" + self.drop_file(door32(b"Jane Caller", b"2")),
                           "--log=" + log)
        second = self.start(d, "--dropfile=" + self.drop_file(door32(b"J\x81rgen", b"3")),
                            "--log=" + log)
        self.exit_by_the_menu(first, d)
        self.assertEqual(first.wait(), 0, first.stderr())
        second.hang_up()
        self.assertEqual(second.wait(), 1, second.stderr())
        ended = datetime.datetime.now(datetime.timezone.utc)

        with open(log, "rb") as f:
            lines = LINE.findall(f.read().decode())
        self.assertEqual([rest for _, rest in lines],
                         ['node 2 "Jane Caller" exit, exit code 0',
                          'node 3 "J\u00fcrgen" hang-up, exit code 1'])
        for when, _ in lines:
            at = datetime.datetime.fromisoformat(when)
            self.assertTrue(began <= at <= ended, when)

    def test_a_session_ending_before_it_began_is_logged_with_its_error(self):
        d = self.door_dir()
        log = os.path.join(self.temp_dir(), "doors.log")
        missing = os.path.join(self.temp_dir(), "DOOR.SYS")
        door = self.door(d, *QUIET, "--dropfile=" + missing, "--log=" + log, env=ZONE)
        self.assertEqual(door.wait(), 1, door.stderr())
        error = door.stderr().decode().strip()
        with open(log) as f:
            (when, rest), = LINE.findall(f.read())
        self.assertEqual(rest, 'node - "" error: %s, exit code 1' % error)

    def test_a_log_that_cannot_be_written_is_told_and_keeps_the_exit_code(self):
        d = self.door_dir()
        log = self.temp_dir()  # a directory
        door = self.start(d, "--log=" + log)
        self.exit_by_the_menu(door, d)
        self.assertEqual(door.wait(), 0, door.stderr())
        self.assertEqual(door.stderr().decode(), "mivonews: --log: %s: Is a directory\n" % log)

    def test_an_empty_log_option_is_a_bad_command_line(self):
        r = subprocess.run([programs.MIVONEWS, "DIR", "--log="], capture_output=True,
                           timeout=30, stdin=subprocess.DEVNULL)
        self.assertEqual(r.returncode, 2)
        self.assertEqual(r.stderr, b"mivonews: --log=: needs a PATH\n")


if __name__ == "__main__":
    unittest.main()
