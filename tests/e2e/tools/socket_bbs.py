"""A socket-door BBS in miniature: takes one caller on a free loopback port,
writes a DOOR32.SYS naming the accepted socket (comm type 2) into NODE_DIR,
and becomes the door with that descriptor inherited.

usage: socket_bbs.py NODE_DIR DOOR [ARGUMENT...]
The door runs as DOOR ARGUMENT... --dropfile=NODE_DIR/DOOR32.SYS. First of
all, "listening on 127.0.0.1:PORT" goes to standard error."""
import os
import socket
import sys


def door32(handle):
    return b"\r\n".join([b"2", b"%d" % handle, b"38400", b"Test BBS", b"1", b"Jane Caller",
                         b"jc", b"20", b"60", b"1", b"2"]) + b"\r\n"


def main():
    node, door, *arguments = sys.argv[1:]
    with socket.socket() as server:
        server.bind(("127.0.0.1", 0))
        server.listen(1)
        sys.stderr.write("listening on 127.0.0.1:%d\n" % server.getsockname()[1])
        sys.stderr.flush()
        caller, _ = server.accept()
    handle = caller.detach()
    os.set_inheritable(handle, True)
    drop_file = os.path.join(node, "DOOR32.SYS")
    with open(drop_file, "wb") as f:
        f.write(door32(handle))
    os.execv(door, [door] + arguments + ["--dropfile=" + drop_file])


if __name__ == "__main__":
    main()
