"""The door with its drop file named on the command line: DOOR32.SYS,
DOOR.SYS and DORINFO1.DEF, a node directory, handles handed over in a
DOOR32.SYS, and the errors that end the door before anything is drawn."""
import os
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import h7_util as u  # noqa: E402

QUIET = ("--local=none", "--speaker=none")


def door32(comm_type, handle, name=b"Jane Caller", minutes=b"60", node=b"2"):
    return b"\r\n".join([comm_type, handle, b"38400", b"Test BBS", b"1", name, b"jc", b"20",
                         minutes, b"1", node]) + b"\r\n"


class DropFileTest(unittest.TestCase):
    def setUp(self):
        self.procs = []

    def tearDown(self):
        for p in self.procs:
            u.stop(p)

    def door_dir(self, **kw):
        d = u.make_door_dir(**kw)
        self.addCleanup(u.remove_dir, d)
        return d

    def node_dir(self, files):
        d = tempfile.mkdtemp(prefix="mivo_node_")
        self.addCleanup(u.remove_dir, d)
        for name, data in files.items():
            with open(os.path.join(d, name), "wb") as f:
                f.write(data)
        return d

    def test_a_node_directory_stands_for_the_configuration(self):
        # No Mivonews.cfg: the drop file on the command line is all it takes.
        d = self.door_dir(config=False)
        for files in ({"DORINFO1.DEF": u.DORINFO_COM1},
                      {"Door.Sys": b"COM1:\r\n38400\r\n\r\n3\r\n",
                       "dorinfo1.def": u.DORINFO_COM0}):
            with self.subTest(files=sorted(files)):
                node = self.node_dir(files)
                proc, sock = u.start_on_socket(d, "--dropfile=" + node, *QUIET)
                self.procs.append(proc)
                self.addCleanup(sock.close)
                model = u.DoorModel(d, page_count=3)
                caller = u.Caller(sock.fileno())
                start = model.start()
                self.assertEqual(caller.read_exactly(len(start)), start)
                for name in ("ENTER", "ENTER", "ENTER"):
                    caller.send(u.KEY_BYTES[name])
                    expected = model.key(name)
                    self.assertEqual(caller.read_exactly(len(expected)), expected, name)
                self.assertTrue(model.ended)
                self.assertEqual(caller.read_to_eof(), b"")
                rc, err = u.finish(proc)
                self.assertEqual(rc, 0, err)

    def test_a_dropfile_naming_nothing_readable_ends_before_anything_is_drawn(self):
        d = self.door_dir()
        empty = self.node_dir({})
        for path in ("/nonexistent/door32.sys", empty, os.path.join(empty, "DOOR.SYS")):
            with self.subTest(path=path):
                proc, sock = u.start_on_socket(d, "--dropfile=" + path, *QUIET)
                self.procs.append(proc)
                self.addCleanup(sock.close)
                caller = u.Caller(sock.fileno())
                rc, err = u.finish(proc)
                self.assertEqual(rc, 1, err)
                lines = err.decode().strip().splitlines()
                self.assertEqual(len(lines), 1, err)
                self.assertIn("--dropfile=" + path, lines[0])
                self.assertEqual(caller.read_to_eof(timeout=1), b"", "nothing drawn")

    def test_an_empty_dropfile_option_is_a_bad_command_line(self):
        r = subprocess.run([u.MIVONEWS, "DIR", "--dropfile="], capture_output=True, timeout=30,
                           stdin=subprocess.DEVNULL)
        self.assertEqual(r.returncode, 2)
        self.assertIn(b"--dropfile=", r.stderr)


if __name__ == "__main__":
    unittest.main()
