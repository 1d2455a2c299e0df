"""Maximus (MaximusNG on Linux) running a Door32 door, in miniature: MaxTel
takes one caller on a free loopback port and negotiates telnet (DO SGA as
its probe, then WILL ECHO and WILL SGA; its terminal-type and window-size
requests left out), answering the client's own requests by refusing them;
Maximus writes its four drop files with LF ends into the node's temp
directory (TEMP/node01: Dorinfo1.Def, Door.Sys, Chain.Txt, door32.sys with
comm type 2 and the caller's descriptor) and runs a door32_run menu
option's arguments through /bin/sh -c, %k the node and %# that directory,
the caller's socket inherited and standard input and output left as they
are; when the door ends it deletes the drop files and goes on with its
caller.

usage: maximus_bbs.py TEMP DOOR [ARGUMENT...]
The menu option's arguments are DOOR ARGUMENT..., each quoted for the shell
(%k and %# expanded in them). First of all, "listening on 127.0.0.1:PORT" goes to standard error. Once the
door has ended, "door ended N" (its exit code) goes there too, and the caller
gets "Back in Maximus." CR LF before the connection closes."""
import os
import shlex
import subprocess
import sys

from bbs_telnet import DO, ECHO, SGA, WILL, accept_one_caller, negotiate

NODE = 1
# MaxTel's probe, then its offers.
NEGOTIATION = [(b"\r\nDetecting terminal... ", [(DO, SGA)]),
               (b"\x1b[2K\rDetecting terminal... Telnet+ANSI\r\n", [(WILL, ECHO), (WILL, SGA)])]


def door32_sys(handle):
    return b"\n".join([b"2", b"%d" % handle, b"38400", b"MaximusNG BBS", b"1", b"Jan Smit",
                       b"Jan Smit", b"30", b"45", b"1", b"%d" % NODE]) + b"\n"


def write_drop_files(node_dir, handle):
    files = {
        "Dorinfo1.Def": b"\n".join([b"MaximusNG BBS", b"Sys", b"Op", b"COM%d" % handle,
                                    b"38400 BAUD,N,8,1", b" 0", b"JAN", b"SMIT", b"Utrecht",
                                    b"1", b"30", b"45", b"-1"]) + b"\n",
        "Door.Sys": b"\n".join([b"COM%d:" % handle, b"38400", b"8", b"%d" % NODE, b"N", b"Y",
                                b"Y", b"Y", b"Y", b"Jan Smit", b"Utrecht"]) + b"\n",
        "Chain.Txt": b"\n".join([b"1", b"Jan", b"Smit", b"", b"30", b"45", b"1",
                                 b"%d" % NODE, b"%d" % handle, b"38400"]) + b"\n",
        "door32.sys": door32_sys(handle),
    }
    for name, data in files.items():
        with open(os.path.join(node_dir, name), "wb") as f:
            f.write(data)


def main():
    temp, *door = sys.argv[1:]
    arguments = " ".join(shlex.quote(word) for word in door)
    node_dir = os.path.join(temp, "node%02x" % NODE)
    os.makedirs(node_dir, exist_ok=True)
    caller = accept_one_caller()
    negotiate(caller, NEGOTIATION)
    handle = caller.fileno()
    write_drop_files(node_dir, handle)
    command = arguments.replace("%k", str(NODE)).replace("%#", node_dir)
    code = subprocess.run(["/bin/sh", "-c", command], pass_fds=(handle,)).returncode
    for name in os.listdir(node_dir):
        os.remove(os.path.join(node_dir, name))
    sys.stderr.write("door ended %d\n" % code)
    sys.stderr.flush()
    try:
        caller.sendall(b"Back in Maximus.\r\n")
    except OSError:
        pass  # the caller hung up
    caller.close()


if __name__ == "__main__":
    main()
