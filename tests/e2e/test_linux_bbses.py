"""The door as the Linux BBSes that sysops run hand over their callers:
ENiGMA½ (CR LF drop files that it deletes after each door, door32.sys with
handle -1, the door under a pty or behind socat) and Synchronet (a native
door's LF-only drop files, the door under a raw pty), each played by a
stand-in named for it (tools/enigma_bbs.py, tools/synchronet_bbs.py)."""
import os
import re
import signal
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "tools"))
import programs  # noqa: E402
from caller_model import DoorModel, door_line  # noqa: E402
from enigma_bbs import Enigma  # noqa: E402
from fixtures import E2ETestCase  # noqa: E402
from synchronet_bbs import Synchronet  # noqa: E402
from tmux_pane import have_tmux  # noqa: E402
from waiting import eventually  # noqa: E402

QUIET = "--speaker=none"
EXIT_KEYS = ("RIGHT", "RIGHT", "ENTER")
LOG_LINE = re.compile(rb"\S+ (node .*)\n")
IDLE_LINE = b"No key for 1 seconds: goodbye."


class LinuxBbsCase(E2ETestCase):
    def log_path(self):
        return os.path.join(self.temp_dir(), "doors.log")

    def logged(self, path):
        if not os.path.exists(path):
            return []
        with open(path, "rb") as f:
            return LOG_LINE.findall(f.read())

    def exit_by_the_menu(self, caller, d):
        model = DoorModel(d, page_count=3)
        self.expect(caller, model.start(), "the start")
        self.keys_bring(caller, model, EXIT_KEYS)
        self.assertTrue(model.ended)


class EnigmaTest(LinuxBbsCase):
    def enigma(self, **user):
        bbs = Enigma(self.temp_dir("mivo-enigma-node-"), **user)
        self.addCleanup(bbs.close)
        return bbs

    def test_a_configured_door_information_file_that_it_deleted_leaves_the_caller_served(self):
        # Mivonews.cfg names the node's DORINFO1.DEF, which ENiGMA deleted
        # after the last door (this door's drop file is door32.sys).
        bbs = self.enigma()
        d = self.door_dir(config=False)
        with open(os.path.join(d, "Mivonews.cfg"), "wb") as f:
            f.write(os.path.join(bbs.drop_dir, "DORINFO1.DEF").encode() + b"\r\n" + d.encode()
                    + b"\r\n")
        door = bbs.run_stdio("DOOR32", programs.MIVONEWS, [d, "--link=stdio", QUIET])
        self.exit_by_the_menu(door.caller, d)
        self.assertEqual(bbs.finish(), 0)

    def test_every_remote_session_has_the_idle_limit_and_its_line_comes_once(self):
        # Standard error is the caller's pty too: the line must not come twice.
        bbs = self.enigma()
        d = self.door_dir(config=False)
        door = bbs.run_stdio("DOOR32", programs.MIVONEWS,
                             [d, "--link=stdio", "--dropfile={dropFilePath}", "--idle=1", QUIET])
        self.expect(door.caller, DoorModel(d, page_count=3).start(), "the start")
        rest = door.caller.read_to_eof(timeout=15)
        self.assertEqual(bbs.finish(), 0)
        self.assertEqual(rest.count(IDLE_LINE), 1, rest)
        self.assertTrue(rest.endswith(door_line(IDLE_LINE)), rest)

    def test_door32_sys_without_a_handle_asks_for_link_stdio_before_anything_is_drawn(self):
        bbs = self.enigma()
        d = self.door_dir(config=False)
        door = bbs.run_stdio("DOOR32", programs.MIVONEWS, [d, "--dropfile={dropFilePath}", QUIET])
        self.assertEqual(bbs.finish(), 1)
        # Its one line reaches the only place there is: the pty.
        said = door.caller.read_to_eof(timeout=2)
        self.assertEqual(said.count(b"\n"), 1, said)
        self.assertIn(b"--link=stdio", said)
        self.assertNotIn(b"\x1b", said)

    def test_a_dropfile_directory_finds_each_drop_file_it_writes(self):
        for kind, node in (("DOOR32", 4), ("DOOR", 5), ("DORINFO", 10), ("DORINFO", 3)):
            with self.subTest(kind=kind, node=node):
                bbs = self.enigma(node=node)
                d = self.door_dir(config=False)
                log = self.log_path()
                door = bbs.run_stdio(kind, programs.MIVONEWS,
                                     [d, "--link=stdio", "--dropfile=" + bbs.drop_dir,
                                      "--log=" + log, QUIET])
                self.exit_by_the_menu(door.caller, d)
                self.assertEqual(bbs.finish(), 0)
                self.assertFalse(os.listdir(bbs.drop_dir))  # deleted after the door
                self.assertEqual(self.logged(log),
                                 [b'node %d "Jan Smit" exit, exit code 0' % node])

    @unittest.skipUnless(have_tmux(), "needs tmux")
    def test_the_status_line_shows_the_whole_speed_and_the_node(self):
        bbs = self.enigma(node=2)
        d = self.door_dir(config=False)
        pane = self.pane()
        window = pane.new_window("sleep 100000")
        sysop_tty = pane.display("#{pane_tty}", target=window)
        door = bbs.run_stdio("DOOR32", programs.MIVONEWS,
                             [d, "--link=stdio", "--dropfile={dropFilePath}",
                              "--local=" + sysop_tty, QUIET])
        model = DoorModel(d, page_count=3)
        self.expect(door.caller, model.start(), "the start")

        def status(lines):
            row = lines[24]
            self.assertEqual(row[:9], "Jan Smit ")
            self.assertEqual(row[42:52], "Node 2    ")
            self.assertEqual(row[59:66], "115200\u2502")

        pane.wait_for(status, "the status line", target=window)
        self.keys_bring(door.caller, model, EXIT_KEYS)
        self.assertEqual(bbs.finish(), 0)

    def test_io_socket_with_the_recipes_link_tcp_and_the_end_when_the_caller_has_gone(self):
        # io: socket: the door connects to ENiGMA's port itself; when the
        # caller leaves, ENiGMA ends the door (SIGHUP; SIGTERM is one too).
        for sig in (signal.SIGHUP, signal.SIGTERM):
            with self.subTest(signal=sig.name):
                bbs = self.enigma()
                d = self.door_dir(config=False)
                log = self.log_path()
                caller = bbs.run_socket("DOOR32", programs.MIVONEWS,
                                        [d, "--link=tcp:127.0.0.1:{srvPort}", "--charset=cp437",
                                         "--local=none", "--dropfile={dropFilePath}",
                                         "--log=" + log, QUIET])
                model = DoorModel(d, page_count=3)
                self.expect(caller, model.start(), "the start")  # raw: ENiGMA's own telnet
                self.keys_bring(caller, model, ("RIGHT", "ENTER"))
                bbs.caller_left(sig)
                eventually(lambda: self.logged(log) == [b'node 1 "Jan Smit" hang-up, exit code 1'],
                           "the log line", timeout=15)
                self.assertEqual(caller.read_to_eof(timeout=2), b"")  # nothing more sent
                self.assertEqual(bbs.finish(), 1)
                bbs.close()

    def test_io_socket_session_to_the_menus_exit(self):
        bbs = self.enigma(node=3)
        d = self.door_dir(config=False)
        log = self.log_path()
        caller = bbs.run_socket("DOOR32", programs.MIVONEWS,
                                [d, "--link=tcp:127.0.0.1:{srvPort}", "--charset=cp437",
                                 "--local=none", "--dropfile={dropFilePath}", "--log=" + log,
                                 QUIET])
        self.exit_by_the_menu(caller, d)
        self.assertEqual(caller.read_to_eof(timeout=5), b"")  # its own socket, closed
        self.assertEqual(bbs.finish(), 0)
        self.assertEqual(self.logged(log), [b'node 3 "Jan Smit" exit, exit code 0'])


class SynchronetTest(LinuxBbsCase):
    def test_a_native_doors_lf_drop_files_read_as_crlf_ones(self):
        for dropfile in ("%n", "%nDOOR32.SYS", "%nDOOR.SYS", "%nDORINFO3.DEF"):
            with self.subTest(dropfile=dropfile):
                bbs = Synchronet(self.temp_dir("mivo-sbbs-node-"), node=3)
                bbs.write_drop_files()
                d = self.door_dir(config=False)
                log = self.log_path()
                door = bbs.run(programs.MIVONEWS, [d, "--link=stdio", "--dropfile=" + dropfile,
                                                   "--log=" + log, QUIET])
                self.addCleanup(door.close)
                self.exit_by_the_menu(door.caller, d)
                self.assertEqual(door.wait(), 0)
                self.assertEqual(self.logged(log), [b'node 3 "Jan Smit" exit, exit code 0'])

    def test_a_hex_node_digit_names_the_node(self):
        bbs = Synchronet(self.temp_dir("mivo-sbbs-node-"), node=11)
        bbs.write_drop_files()
        os.remove(os.path.join(bbs.node_dir, "DOOR32.SYS"))
        os.remove(os.path.join(bbs.node_dir, "DOOR.SYS"))
        d = self.door_dir(config=False)
        log = self.log_path()
        door = bbs.run(programs.MIVONEWS, [d, "--link=stdio", "--dropfile=%n", "--log=" + log,
                                           QUIET])
        self.addCleanup(door.close)
        self.exit_by_the_menu(door.caller, d)
        self.assertEqual(door.wait(), 0)
        self.assertEqual(self.logged(log), [b'node 11 "Jan Smit" exit, exit code 0'])


if __name__ == "__main__":
    unittest.main()
