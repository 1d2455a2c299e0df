"""Synchronet on Linux running a native stdio door, in miniature: the node
directory's drop files as Synchronet writes them for a native program, whose
CR expansion is skipped, so every line ends in a bare LF (DOOR32.SYS with comm
type 0 and handle -1 for a stdio door, DOOR.SYS, DORINFOn.DEF with n the
node as a hex digit), and the door run under a pty in raw (binary) mode."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from door_process import PtyDoor  # noqa: E402

VERSION = b"Synchronet 3.20a-Linux"


def door32_sys(node, user_number, real_name, alias, minutes):
    return b"\n".join([b"0", b"-1", b"38400", VERSION, b"%d" % user_number, real_name, alias,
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
