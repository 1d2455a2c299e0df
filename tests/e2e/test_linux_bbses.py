"""The door as the Linux BBSes that sysops run hand over their callers:
ENiGMA½ (CR LF drop files that it deletes after each door, door32.sys with
handle -1, the door under a pty or behind socat), Synchronet (a native
door's LF-only drop files, the door under a raw pty), WWIV (its drop files
with their mixed line ends, its byte-at-a-time STDIO pump that stops when
the chain exits, its DOOR32.SYS socket with comm type 0) and Magicka (a pty
with telnet removed for telnet callers, its own standard input and output
for SSH callers), each played by a stand-in named for it
(tools/enigma_bbs.py, tools/synchronet_bbs.py, tools/wwiv_bbs.py,
tools/magicka_bbs.py)."""
import os
import re
import signal
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "tools"))
import programs  # noqa: E402
import telnet_util as t  # noqa: E402
from caller_model import KEY_BYTES, DoorModel, door_line  # noqa: E402
from enigma_bbs import Enigma  # noqa: E402
from fixtures import E2ETestCase  # noqa: E402
from synchronet_bbs import Synchronet  # noqa: E402
from tmux_pane import have_tmux  # noqa: E402
from waiting import eventually  # noqa: E402

QUIET = "--speaker=none"
# WWIV's telnet opening, Magicka's.
WWIV_OPENING = b"\xff\xfe\x01\xff\xfb\x01\xff\xfb\x03\xff\xfe\x22"
MAGICKA_OPENING = b"\xff\xfb\x01\xff\xfb\x03"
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

    def exit_by_the_menu(self, caller, d, wire=lambda b: b, keys=EXIT_KEYS):
        """The session from its start to the menu's Exit, each screen as
        wire(the door's bytes) reaches the caller."""
        model = DoorModel(d, page_count=3)
        self.expect(caller, wire(model.start()), "the start")
        for i, name in enumerate(keys):
            caller.send(KEY_BYTES[name])
            self.expect(caller, wire(model.key(name)), "key %d (%s)" % (i, name))
        self.assertTrue(model.ended)

    def sysop_screen(self):
        """A tmux window for the door's --local=: (pane, window, its tty)."""
        pane = self.pane()
        window = pane.new_window("sleep 100000")
        return pane, window, pane.display("#{pane_tty}", target=window)

    def status_line_shows(self, pane, window, port_field):
        def status(lines):
            self.assertEqual(lines[24][:9], "Jan Smit ")
            self.assertEqual(lines[24][42:52], port_field)

        pane.wait_for(status, "the status line with %r" % port_field, target=window)

    def telnet_to_the_exit(self, caller, d):
        """A session in telnet on the BBS's socket, from its start to the
        menu's Exit and the door's ESC[0m, each screen's telnet data as the
        door sends it."""
        model = DoorModel(d, page_count=3)
        want = model.start()
        wire = b""
        for name in (None,) + EXIT_KEYS:
            if name:
                caller.send(KEY_BYTES[name])
                want += model.key(name) + (b"\x1b[0m" if name == EXIT_KEYS[-1] else b"")
            wire += caller.read_until_enough(lambda w: len(t.telnet_data(wire + w)) >= len(want))
            self.assertEqual(t.telnet_data(wire), want)

    def stand_in_ended(self, door, code):
        """The stand-in's line for the door's exit code."""
        eventually(lambda: b"door ended %d\n" % code in door.stderr(), "door ended %d" % code)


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
        log = self.log_path()
        door = bbs.run_stdio("DOOR32", programs.MIVONEWS,
                             [d, "--dropfile={dropFilePath}", "--log=" + log, QUIET])
        self.assertEqual(bbs.finish(), 1)
        # Its one line reaches the only place there is: the pty.
        said = door.caller.read_to_eof(timeout=2)
        self.assertEqual(said.count(b"\n"), 1, said)
        for link in (b"--link=stdio", b"--link=fd:N", b"--link=tcp:"):
            self.assertIn(link, said)
        self.assertNotIn(b"\x1b", said)
        # The log names the node and the caller the drop file names.
        [logged] = self.logged(log)
        self.assertTrue(logged.startswith(b'node 1 "Jan Smit" error: '), logged)
        self.assertTrue(logged.endswith(b", exit code 1"), logged)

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
        # The node as the drop file names it, and --node=, which wins over it.
        cases = [(dropfile, [], b"node 3") for dropfile in
                 ("%n", "%nDOOR32.SYS", "%nDOOR.SYS", "%nDORINFO3.DEF")]
        cases += [(dropfile, ["--node=12"], b"node 12") for dropfile in
                  ("%nDOOR32.SYS", "%nDORINFO3.DEF")]
        for dropfile, node_option, logged_node in cases:
            with self.subTest(dropfile=dropfile, node=node_option):
                bbs = Synchronet(self.temp_dir("mivo-sbbs-node-"), node=3)
                bbs.write_drop_files()
                d = self.door_dir(config=False)
                log = self.log_path()
                door = bbs.run(programs.MIVONEWS, [d, "--link=stdio", "--dropfile=" + dropfile]
                               + node_option + ["--log=" + log, QUIET])
                self.addCleanup(door.close)
                self.exit_by_the_menu(door.caller, d)
                self.assertEqual(door.wait(), 0)
                self.assertEqual(self.logged(log),
                                 [logged_node + b' "Jan Smit" exit, exit code 0'])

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


def through_wwiv_pump(door_bytes):
    """What WWIV's STDIO pump makes of the door's bytes: LF as CR LF, the
    rest (FF too) as it is."""
    return door_bytes.replace(b"\n", b"\r\n")


# The pump hands the door a byte at a time, so an arrow's ESC may come
# alone (an Esc key, then [ and C as keys: the same moves, one pass more);
# the menu's own keys are one byte each.
WWIV_EXIT_KEYS = ("C", "C", "ENTER")


def after_the_pump(caller):
    """What WWIV sends once the chain has ended, up to its next line. Between
    the door's last close of the pty and its reaping, the pump's read of the
    master fails and it sends the byte it did not read, NUL, once a pass:
    those a terminal does not show are left out."""
    return caller.read_until(b"Back in WWIV.\r\n").lstrip(b"\0")


@unittest.skipUnless(have_tmux(), "needs tmux")
class WwivTest(LinuxBbsCase):
    def wwiv(self, mode, *options, minutes=None):
        """The chain's door on WWIV for a caller: (door, caller, log)."""
        d = self.door_dir(config=False)
        log = self.log_path()
        door, _, port = t.start_wwiv(self, mode, d, *options, "--log=" + log, QUIET,
                                     minutes=minutes)
        _, caller = t.connect(self, "127.0.0.1", port)
        self.expect(caller, WWIV_OPENING, "WWIV's telnet opening")
        return d, door, caller, log

    def test_a_stdio_chain_under_the_pump_gets_the_whole_last_screen_and_the_node(self):
        # The pump reads a byte at a time and stops as soon as the door has
        # exited: the closing screen's last bytes must have left by then.
        # CHAIN.TXT line 32 is the WWIVnet node (7400), DORINFO1.DEF is
        # written on every instance: only --node=%N says the instance.
        cases = (("%C", "--node=%N", "Node 3    ", b"node 3"),
                 ("%C", None, "Node -    ", b"node -"),
                 ("%D", None, "Node -    ", b"node -"),
                 # The socket named in DOOR32.SYS is inherited, but --link wins.
                 ("%E", "--node=%N", "Node 3    ", b"node 3"))
        for dropfile, node, field, logged in cases:
            with self.subTest(dropfile=dropfile, node=node):
                pane, window, sysop_tty = self.sysop_screen()
                options = ["--link=stdio", "--dropfile=" + dropfile, "--local=" + sysop_tty]
                d, door, caller, log = self.wwiv("stdio", *options + ([node] if node else []))
                self.status_line_shows(pane, window, field)
                self.exit_by_the_menu(caller, d, wire=through_wwiv_pump, keys=WWIV_EXIT_KEYS)
                self.assertEqual(after_the_pump(caller), b"Back in WWIV.\r\n")
                self.stand_in_ended(door, 0)
                self.assertEqual(self.logged(log), [b'%s "Jan Smit" exit, exit code 0' % logged])

    def test_a_door32_socket_chain_takes_the_socket_of_comm_type_0(self):
        # Exec mode none: WWIV writes comm type 0 off Windows, its caller's
        # socket on line 2; the door speaks telnet there without offers.
        pane, window, sysop_tty = self.sysop_screen()
        d, door, caller, log = self.wwiv("socket", "--dropfile=%E", "--node=%N",
                                         "--local=" + sysop_tty)
        self.status_line_shows(pane, window, "Node 3    ")
        self.telnet_to_the_exit(caller, d)
        self.expect(caller, b"Back in WWIV.\r\n", "WWIV after the chain")
        self.stand_in_ended(door, 0)
        self.assertEqual(self.logged(log), [b'node 3 "Jan Smit" exit, exit code 0'])

    def test_a_caller_who_hangs_up_under_the_pump_is_ended_by_the_idle_limit(self):
        # Once the caller has gone the pump keeps the pty open and writes a
        # NUL to the door on every pass: the door cannot see the hang-up,
        # and the NULs are no keys, so its idle limit must end it.
        idle = 4
        d = self.door_dir(config=False)
        log = self.log_path()
        door, _, port = t.start_wwiv(self, "stdio", d, "--link=stdio", "--dropfile=%C",
                                     "--node=%N", "--local=none", "--idle=%d" % idle,
                                     "--log=" + log, QUIET)
        sock, caller = t.connect(self, "127.0.0.1", port)
        self.expect(caller, WWIV_OPENING, "WWIV's telnet opening")
        self.expect(caller, through_wwiv_pump(DoorModel(d, page_count=3).start()), "the start")
        sock.close()
        # The stand-in's own end, once the door has ended (a generous bound
        # for a failure only).
        self.assertEqual(door.wait(timeout=idle + 60), 0)
        self.assertIn(b"door ended 0\n", door.stderr())
        self.assertEqual(self.logged(log), [b'node 3 "Jan Smit" idle, exit code 0'])

    def test_the_pump_sends_ff_as_it_is(self):
        # A chain runs without binary mode: a page's FF reaches a telnet
        # caller as IAC, which is why the README says so.
        d = self.door_dir(config=False, pages=(1,))
        with open(os.path.join(d, "MVO1.Ans"), "wb") as f:
            f.write(b"A\xffB\r\n\x1a")
        door, _, port = t.start_wwiv(self, "stdio", d, "--link=stdio", "--dropfile=%C",
                                     "--local=none", QUIET)
        _, caller = t.connect(self, "127.0.0.1", port)
        self.expect(caller, WWIV_OPENING, "WWIV's telnet opening")
        start = DoorModel(d, page_count=1).start()
        self.expect(caller, through_wwiv_pump(start), "page 1, its FF alone")
        self.assertIn(b"A\xffB\r\r\n", through_wwiv_pump(start))


@unittest.skipUnless(have_tmux(), "needs tmux")
class MagickaTest(LinuxBbsCase):
    def magicka(self, how, *options, stdio=True, link="--link=stdio"):
        d = self.door_dir(config=False)
        log = self.log_path()
        words = [programs.MIVONEWS, d] + ([link] if link else []) + list(options) + [
            "--log=" + log, QUIET]
        door, _, port = t.start_magicka(self, how, words, stdio=stdio)
        _, caller = t.connect(self, "127.0.0.1", port)
        return d, door, caller, log

    def test_the_stdio_recipe_serves_telnet_and_ssh_callers_with_the_node(self):
        # Stdio = true and --link=stdio --node=$1: telnet callers through
        # Magicka's pty (FF doubled), SSH callers on its own standard input
        # and output. Its dorinfo1.def is written on every node.
        ff_doubled = lambda b: b.replace(b"\xff", b"\xff\xff")  # noqa: E731
        cases = (("telnet", "door32.sys", "--node=$1", MAGICKA_OPENING, ff_doubled, b"node 2"),
                 ("ssh", "door32.sys", "--node=$1", b"", lambda b: b, b"node 2"),
                 ("telnet", "dorinfo1.def", "--node=$1", MAGICKA_OPENING, ff_doubled, b"node 2"),
                 ("telnet", "dorinfo1.def", None, MAGICKA_OPENING, ff_doubled, b"node -"))
        for how, name, node, opening, wire, logged in cases:
            with self.subTest(how=how, dropfile=name, node=node):
                pane, window, sysop_tty = self.sysop_screen()
                options = ["--dropfile=%s/node$1/%s" % ("$MAGICKA", name),
                           "--local=" + sysop_tty] + ([node] if node else [])
                d, door, caller, log = self.magicka(how, *options)
                self.expect(caller, opening, "Magicka's telnet opening")
                self.status_line_shows(pane, window, "Node %s    " % logged[5:].decode())
                self.exit_by_the_menu(caller, d, wire=wire)
                self.stand_in_ended(door, 0)
                self.assertEqual(self.logged(log), [b'%s "Jan Smit" exit, exit code 0' % logged])

    def test_the_socket_recipe_serves_telnet_callers(self):
        d, door, caller, log = self.magicka("telnet", "--dropfile=$MAGICKA/node$1/door32.sys",
                                            "--local=none", stdio=False, link=None)
        self.expect(caller, MAGICKA_OPENING, "Magicka's telnet opening")
        self.telnet_to_the_exit(caller, d)
        self.expect(caller, b"Back in Magicka.\r\n", "Magicka after the door")
        self.stand_in_ended(door, 0)
        self.assertEqual(self.logged(log), [b'node 2 "Jan Smit" exit, exit code 0'])


if __name__ == "__main__":
    unittest.main()
