"""ENiGMA½ (Node.js) running a native door, as its abracadabra module does,
in miniature: it writes the node's one drop file with CR LF ends
(door32.sys in lower case with comm type 2 and handle -1, since it cannot
share its socket; DOOR.SYS; DORINFOn.DEF with 0 for node 10), runs the door
with its arguments' {dropFilePath}, {dropFile} and {node} filled in, and
deletes the drop file once the door has ended. The door runs under a pty
with node-pty's defaults either way: with io: stdio the pty is the caller's
link; with io: socket ENiGMA listens on a loopback port ({srvPort}), takes
the first connection as the door's and pipes the caller to it, and the pty
is only the door's standard input, output and error. When the caller has
gone ENiGMA ends the door's process (node-pty's kill: SIGHUP)."""
import os
import signal
import socket
import sys

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from door_process import Caller, PtyDoor  # noqa: E402

BOARD = b"ENiGMA Test BBS"
SYSOP = b"Sys Op"


def door32_sys(node, user_id, real_name, username, minutes):
    return b"\r\n".join([b"2", b"-1", b"115200", BOARD, b"%d" % user_id, real_name, username,
                         b"30", b"%d" % minutes, b"1", b"%d" % node]) + b"\r\n"


def door_sys(node, user_id, real_name, username, minutes):
    lines = [b"COM1:", b"57600", b"8", b"%d" % node, b"57600", b"Y", b"Y", b"Y", b"Y", real_name,
             b"Anywhere", b"123-456-7890", b"123-456-7890", b"NOPE", b"30", b"12", b"01/01/27",
             b"%d" % (minutes * 60), b"%d" % minutes, b"GR", b"25", b"N", b"1,2,3,4,5,6,7",
             b"1", b"01/01/99", b"%d" % user_id, b"Z", b"0", b"0", b"0", b"999999",
             b"01/01/90", b"X:\\MAIN\\", b"X:\\GEN\\", SYSOP, username, b"00:05", b"Y",
             b"Y", b"Y", b"7", b"0", b"01/01/27", b"00:00", b"00:00", b"999999", b"0",
             b"0", b"0", b"None", b"0", b"0"]
    return b"\r\n".join(lines) + b"\r\n"


def dorinfo_def(node, real_name, minutes):
    first, _, last = real_name.partition(b" ")
    sysop_first, _, sysop_last = SYSOP.partition(b" ")
    return b"\r\n".join([BOARD, sysop_first, sysop_last, b"COM1", b"57600 BAUD,N,8,1", b"0",
                         first, last, b"Anywhere", b"1", b"30", b"%d" % minutes,
                         b"-1"]) + b"\r\n"


class Enigma:
    """One node of the BBS. drop_dir: where the node's drop files go."""

    def __init__(self, drop_dir, node=1, real_name=b"Jan Smit", username=b"jsmit", user_id=7,
                 minutes=60):
        self.drop_dir = drop_dir
        self.node = node
        self.user = (real_name, username, user_id, minutes)
        self.drop_path = None
        self.door = None
        self.sock = None

    def drop_file(self, kind):
        """The file name and bytes of a drop file type: DOOR32, DOOR or DORINFO."""
        real_name, username, user_id, minutes = self.user
        if kind == "DOOR32":
            return "door32.sys", door32_sys(self.node, user_id, real_name, username, minutes)
        if kind == "DOOR":
            return "DOOR.SYS", door_sys(self.node, user_id, real_name, username, minutes)
        digit = "0" if self.node == 10 else str(self.node)
        return "DORINFO%s.DEF" % digit, dorinfo_def(self.node, real_name, minutes)

    def _write_drop_file(self, kind):
        name, data = self.drop_file(kind)
        self.drop_path = os.path.join(self.drop_dir, name)
        with open(self.drop_path, "wb") as f:
            f.write(data)
        return name

    def _args(self, args, name, port=None):
        values = {"{dropFilePath}": self.drop_path, "{dropFile}": name, "{node}": str(self.node),
                  "{srvPort}": str(port)}
        out = []
        for arg in args:
            for key, value in values.items():
                arg = arg.replace(key, value)
            out.append(arg)
        return out

    def run_stdio(self, kind, cmd, args, env=None):
        """io: stdio: the door under a pty; the caller's end is .door.caller."""
        name = self._write_drop_file(kind)
        self.door = PtyDoor([cmd] + self._args(args, name), env=env)
        return self.door

    def run_socket(self, kind, cmd, args, env=None):
        """io: socket: ENiGMA listens on {srvPort}, runs the door under a pty
        and takes the connection that comes as the door's. Returns the
        caller's end, the accepted socket."""
        name = self._write_drop_file(kind)
        server = socket.socket()
        server.bind(("127.0.0.1", 0))
        server.listen(1)
        port = server.getsockname()[1]
        self.door = PtyDoor([cmd] + self._args(args, name, port), env=env)
        server.settimeout(20)
        try:
            self.sock, _ = server.accept()
        finally:
            server.close()
        return Caller(self.sock.fileno())

    def caller_left(self, sig=signal.SIGHUP):
        """The caller has gone: ENiGMA ends the door's process."""
        self.door.signal(sig)

    def finish(self, timeout=15.0):
        """Waits for the door (its exit code), then deletes the drop file as
        ENiGMA does after every door."""
        try:
            return self.door.wait(timeout=timeout)
        finally:
            if self.drop_path and os.path.exists(self.drop_path):
                os.remove(self.drop_path)

    def close(self):
        if getattr(self, "sock", None) is not None:
            self.sock.close()
        if self.door is not None:
            self.door.close()
