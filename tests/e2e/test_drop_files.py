"""The door with its drop file named on the command line: DOOR32.SYS,
DOOR.SYS and DORINFO1.DEF, a node directory, handles handed over in a
DOOR32.SYS, and the errors that end the door before anything is drawn."""
import os
import socket
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import door_dirs  # noqa: E402
import programs  # noqa: E402
from caller_model import KEY_BYTES, DoorModel  # noqa: E402
from door_process import Caller  # noqa: E402
from fixtures import E2ETestCase  # noqa: E402

QUIET = ("--local=none", "--speaker=none")


def door32(comm_type, handle, name=b"Jane Caller", minutes=b"60", node=b"2"):
    return b"\r\n".join([comm_type, handle, b"38400", b"Test BBS", b"1", name, b"jc", b"20",
                         minutes, b"1", node]) + b"\r\n"


def finish(proc, timeout=10.0):
    """The exit code and standard error of a door started with Popen."""
    try:
        _, err = proc.communicate(timeout=timeout)
    except subprocess.TimeoutExpired:
        proc.kill()
        _, err = proc.communicate()
    return proc.returncode, err


def stop(proc):
    if proc.poll() is None:
        proc.kill()
    proc.wait()
    if proc.stderr:
        proc.stderr.close()


class DropFileTest(E2ETestCase):
    def node_dir(self, files):
        d = self.temp_dir("mivo-node-")
        for name, data in files.items():
            with open(os.path.join(d, name), "wb") as f:
                f.write(data)
        return d

    def play(self, caller, d, keys):
        """A whole session on the door directory d: the start, then each key
        once the door waits for it."""
        model = DoorModel(d, page_count=3)
        start = model.start()
        self.assertEqual(caller.read_exactly(len(start)), start)
        for name in keys:
            caller.send(KEY_BYTES[name])
            expected = model.key(name)
            self.assertEqual(caller.read_exactly(len(expected)), expected, name)
        self.assertTrue(model.ended)

    def test_a_node_directory_stands_for_the_configuration(self):
        # No Mivonews.cfg: the drop file on the command line is all it takes.
        d = self.door_dir(config=False)
        for files in ({"DORINFO1.DEF": door_dirs.DORINFO_COM1},
                      {"Door.Sys": b"COM1:\r\n38400\r\n\r\n3\r\n",
                       "dorinfo1.def": door_dirs.DORINFO_COM0}):
            with self.subTest(files=sorted(files)):
                node = self.node_dir(files)
                door = self.door(d, "--dropfile=" + node, *QUIET)
                self.play(door.caller, d, ("ENTER", "ENTER", "ENTER"))
                self.assertEqual(door.caller.read_to_eof(), b"")
                self.assertEqual(door.wait(), 0, door.stderr())

    def test_a_dropfile_naming_nothing_readable_ends_before_anything_is_drawn(self):
        d = self.door_dir()
        empty = self.node_dir({})
        for path in ("/nonexistent/door32.sys", empty, os.path.join(empty, "DOOR.SYS")):
            with self.subTest(path=path):
                door = self.door(d, "--dropfile=" + path, *QUIET)
                self.assertEqual(door.wait(), 1, door.stderr())
                lines = door.stderr().decode().strip().splitlines()
                self.assertEqual(len(lines), 1, door.stderr())
                self.assertIn("--dropfile=" + path, lines[0])
                self.assertEqual(door.caller.read_to_eof(timeout=1), b"", "nothing drawn")

    def test_a_session_that_nobody_could_end_ends_at_once(self):
        # Local, or no link at all, and no sysop's screen or keys.
        d = self.door_dir(config=False)
        for files in ({"DORINFO1.DEF": door_dirs.DORINFO_COM0}, {"dorinfo1.def": b""},
                      {"door32.sys": b"0\r\n-1\r\n0\r\nBBS\r\n1\r\nSys Op\r\n"}):
            with self.subTest(files=files):
                door = self.door(d, "--dropfile=" + self.node_dir(files), *QUIET, link=None)
                self.assertEqual(door.wait(), 1, door.stderr())
                lines = door.stderr().decode().strip().splitlines()
                self.assertEqual(len(lines), 1, door.stderr())
                self.assertIn("--local=none", lines[0])

    def start_with_handle(self, d, data, handle_fd, *options):
        """The door with the drop file data and handle_fd inherited, as a
        socket-door BBS starts it: no --link."""
        node = self.node_dir({"DOOR32.SYS": data})
        proc = subprocess.Popen([programs.MIVONEWS, d, "--dropfile=" + node] + list(QUIET) +
                                list(options), pass_fds=(handle_fd,) if handle_fd >= 0 else (),
                                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                stderr=subprocess.PIPE)
        self.addCleanup(stop, proc)
        return proc

    def test_a_door32_socket_is_the_callers_link_and_goes_back_to_the_bbs(self):
        d = self.door_dir(config=False)
        caller_sock, bbs_end = socket.socketpair()
        self.addCleanup(caller_sock.close)
        self.addCleanup(bbs_end.close)
        proc = self.start_with_handle(d, door32(b"2", str(bbs_end.fileno()).encode()),
                                      bbs_end.fileno())
        caller = Caller(caller_sock.fileno())
        # A socket of comm type 2 speaks telnet that the BBS has negotiated:
        # no offers of the door's, the session at once.
        self.play(caller, d, ("C", "C", "ENTER"))
        # Plain colours last; then the door is gone and the caller is not.
        self.assertEqual(caller.read_exactly(4), b"\x1b[0m")
        rc, err = finish(proc)
        self.assertEqual(rc, 0, err)
        self.assertTrue(caller.nothing_waiting(0.2), "closed, never shut down")
        bbs_end.sendall(b"back at the BBS")
        self.assertEqual(caller.read_exactly(15), b"back at the BBS")

    def test_a_door32_serial_handle_is_made_raw(self):
        d = self.door_dir(config=False)
        master, slave = os.openpty()
        self.addCleanup(os.close, master)
        self.addCleanup(os.close, slave)
        proc = self.start_with_handle(d, door32(b"1", str(slave).encode()), slave)
        caller = Caller(master)
        model = DoorModel(d, page_count=3)
        start = model.start()
        self.assertEqual(caller.read_exactly(len(start)), start, "no LF to CR LF, raw")
        caller.send(KEY_BYTES["ENTER"])  # a CR that stays a CR
        expected = model.key("ENTER")
        self.assertEqual(caller.read_exactly(len(expected)), expected)
        stop(proc)

    def test_a_door32_handle_that_cannot_be_the_link_ends_before_anything_is_drawn(self):
        d = self.door_dir(config=False)
        r, w = os.pipe()
        self.addCleanup(os.close, r)
        self.addCleanup(os.close, w)
        for data, fd, named in ((door32(b"2", b"97"), -1, "not an open descriptor"),
                                (door32(b"2", str(r).encode()), r, "not a socket"),
                                (door32(b"1", b"97"), -1, "not an open descriptor")):
            with self.subTest(named=named, data=data[:6]):
                proc = self.start_with_handle(d, data, fd)
                rc, err = finish(proc)
                self.assertEqual(rc, 1, err)
                lines = err.decode().strip().splitlines()
                self.assertEqual(len(lines), 1, err)
                self.assertIn(named, lines[0])

    def test_an_explicit_link_replaces_the_handle(self):
        d = self.door_dir(config=False)
        node = self.node_dir({"door32.sys": door32(b"2", b"97")})
        door = self.door(d, "--dropfile=" + node, *QUIET)
        model = DoorModel(d, page_count=3)
        start = model.start()
        self.assertEqual(door.caller.read_exactly(len(start)), start)

    def test_an_empty_dropfile_option_is_a_bad_command_line(self):
        r = subprocess.run([programs.MIVONEWS, "DIR", "--dropfile="], capture_output=True, timeout=30,
                           stdin=subprocess.DEVNULL)
        self.assertEqual(r.returncode, 2)
        self.assertIn(b"--dropfile=", r.stderr)


if __name__ == "__main__":
    unittest.main()
