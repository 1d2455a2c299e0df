"""Synchronet on Linux running a native stdio door, in miniature: the node
directory's drop files as Synchronet writes them for a native program, whose
CR expansion is skipped, so every line ends in a bare LF (DOOR32.SYS with comm
type 0 and handle -1 for a stdio door, DOOR.SYS, DORINFOn.DEF with n the
node as a hex digit), and the door run under a pty in raw (binary) mode."""
import os
import select
import socket
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from door_process import PtyDoor  # noqa: E402

# DOOR32.SYS line 4: the version notice and the revision letter.
VERSION = b"Synchronet BBS for Linux  Version 3.20a"


def door32_sys(node, user_number, real_name, alias, minutes, comm_type=0, handle=-1):
    return b"\n".join([b"%d" % comm_type, b"%d" % handle, b"38400", VERSION, b"%d" % user_number, real_name, alias,
                       b"50", b"%d" % minutes, b"1", b"%d" % node]) + b"\n"


def door_sys(node, user_number, real_name, alias, minutes):
    lines = [b"COM0:", b"38400", b"8", b"%d" % node, b"38400", b"Y", b"N", b"Y", b"Y",
             real_name, b"Utrecht", b"", b"", b"", b"50", b"3", b"01/01/27",
             b"%d" % (minutes * 60), b"%d" % minutes, b"GR", b"24", b"N", b"", b"0",
             b"12/31/99", b"%d" % user_number, b"X", b"0", b"0", b"0", b"0", b"00/00/00",
             b"/sbbs/data/", b"/sbbs/data/", b"Sys Op", alias]
    return b"\n".join(lines) + b"\n"


def dorinfo_def(node, real_name, minutes):
    first, _, last = real_name.partition(b" ")
    return b"\n".join([b"Synchronet Test BBS", b"Sys", b"Op", b"COM0", b"38400 BAUD,N,8,1",
                       b"0", first, last, b"Utrecht", b"1", b"50", b"%d" % minutes]) + b"\n"


class Synchronet:
    """One node: its directory (node_dir) and its caller."""

    def __init__(self, node_dir, node=3, real_name=b"Jan Smit", alias=b"JS", user_number=12,
                 minutes=45):
        self.node_dir = node_dir
        self.node = node
        self.user = (real_name, alias, user_number, minutes)

    def write_drop_files(self):
        """DOOR32.SYS, DOOR.SYS and DORINFOn.DEF into the node directory."""
        real_name, alias, user_number, minutes = self.user
        files = {"DOOR32.SYS": door32_sys(self.node, user_number, real_name, alias, minutes),
                 "DOOR.SYS": door_sys(self.node, user_number, real_name, alias, minutes),
                 "DORINFO%X.DEF" % self.node: dorinfo_def(self.node, real_name, minutes)}
        for name, data in files.items():
            with open(os.path.join(self.node_dir, name), "wb") as f:
                f.write(data)
        return files

    def run(self, cmd, args, env=None):
        """The door under a raw pty; its caller's end is .caller. %n in an
        argument is the node directory, as in Synchronet's command lines."""
        return PtyDoor([cmd] + [a.replace("%n", self.node_dir + "/") for a in args], raw=True,
                       env=env)


def caller_data(state, data):
    """Synchronet's telnet reading: the caller's bytes with the commands
    removed and CR NUL read as CR; state carries an unfinished command over
    from one piece to the next."""
    from bbs_telnet import IAC, SB, SE, WILL
    out = bytearray()
    for b in data:
        mode = state["mode"]
        if mode == "cr" and b == 0:
            state["mode"] = "data"
            continue
        if mode in ("data", "cr"):
            state["mode"] = "data"
            if b == IAC:
                state["mode"] = "iac"
            else:
                out.append(b)
                if b == 13:
                    state["mode"] = "cr"
        elif mode == "iac":
            if b == IAC:
                out.append(IAC)
                state["mode"] = "data"
            elif b == SB:
                state["mode"] = "sb"
            elif b >= WILL:
                state["mode"] = "option"
            else:
                state["mode"] = "data"
        elif mode == "option":
            state["mode"] = "data"
        elif mode == "sb":
            state["mode"] = "sb-iac" if b == IAC else "sb"
        elif mode == "sb-iac":
            state["mode"] = "data" if b == SE else "sb"
    return bytes(out)


def main():
    from bbs_telnet import ECHO, SGA, WILL, accept_one_caller, negotiate
    node_dir, passed_path, *door = sys.argv[1:]
    caller = accept_one_caller()
    negotiate(caller, [(b"", [(WILL, ECHO), (WILL, SGA)])])
    ours, doors = socket.socketpair()
    bbs = Synchronet(node_dir)
    real_name, alias, user_number, minutes = bbs.user
    with open(os.path.join(node_dir, "DOOR32.SYS"), "wb") as f:
        f.write(door32_sys(bbs.node, user_number, real_name, alias, minutes, 2, doors.fileno()))
    argv = [a.replace("%n", node_dir + "/").replace("%H", str(doors.fileno())) for a in door]
    proc = subprocess.Popen(argv, pass_fds=(doors.fileno(),), stdin=subprocess.DEVNULL,
                            stdout=subprocess.DEVNULL)
    doors.close()
    state = {"mode": "data"}
    passed = open(passed_path, "wb", buffering=0)
    door_open = True
    while door_open:
        ready, _, _ = select.select([caller, ours], [], [])
        if caller in ready:
            data = caller.recv(65536)
            if not data:
                break  # the caller hung up: the door sees its link end
            ours.sendall(caller_data(state, data))
        if ours in ready:
            data = ours.recv(65536)
            if not data:
                door_open = False
            passed.write(data)
            caller.sendall(data.replace(b"\xff", b"\xff\xff"))
    ours.close()
    passed.close()
    code = proc.wait()
    sys.stderr.write("door ended %d\n" % code)
    sys.stderr.flush()
    caller.close()


if __name__ == "__main__":
    main()
