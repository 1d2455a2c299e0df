"""Helpers for telnet callers: the door on --listen, a socket to it, a
minimal telnet reader, and the stock telnet client in a tmux pane."""
import os
import re
import shlex
import socket
import sys

from door_process import Caller
from waiting import eventually

SYNCHRONET_BBS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "tools",
                              "synchronet_bbs.py")
MAXIMUS_BBS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "tools", "maximus_bbs.py")
WWIV_BBS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "tools", "wwiv_bbs.py")
MAGICKA_BBS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "tools", "magicka_bbs.py")
IAC = 0xFF
OFFERS = b"\xff\xfb\x01\xff\xfb\x03\xff\xfb\x00\xff\xfd\x00"


def start_listening(case, first, *options, host="127.0.0.1"):
    """The door on --listen=HOST:0, a door of the E2ETestCase case. Returns
    (door, its listening line, the port it took)."""
    door = case.door(first, "--listen=%s:0" % host, *options, link=None)
    return (door,) + listening_line(door)


def start_maximus(case, first, *options):
    """The door as Maximus runs a door32_run door for one caller on a free
    loopback port (tools/maximus_bbs.py), its recipe's --dropfile=%# (the
    node's temp directory) after options: the caller's telnet socket,
    negotiated, inherited and named in door32.sys. Returns (door, the
    listening line, the port)."""
    temp = case.temp_dir("mivo-maximus-")
    door = case.door(first, *options, "--dropfile=%#", link=None,
                     wrapper=(sys.executable, MAXIMUS_BBS, temp))
    return (door,) + listening_line(door)


def start_synchronet(case, first, *options):
    """The door as Synchronet runs a native socket door for one caller on a
    free loopback port (tools/synchronet_bbs.py), its recipe's
    --dropfile=%n (the node directory) after options: a pass-through socket
    named in DOOR32.SYS. Returns (door, the listening line, the port); what
    the door sent on the pass-through is in the file case.passed."""
    node = case.temp_dir("mivo-sbbs-node-")
    case.passed = os.path.join(case.temp_dir(), "passed")
    door = case.door(first, *options, "--dropfile=%n", link=None,
                     wrapper=(sys.executable, SYNCHRONET_BBS, node, case.passed))
    return (door,) + listening_line(door)


def start_wwiv(case, mode, first, *options, minutes=None):
    """The door as WWIV runs a chain for one telnet caller on a free
    loopback port (tools/wwiv_bbs.py): mode "stdio" (its pump) or "socket"
    (exec mode none); %C, %E, %N and the like in options expanded as WWIV
    does. Returns (door, the listening line, the port); the instance's temp
    directory is case.wwiv_temp."""
    case.wwiv_temp = case.temp_dir("mivo-wwiv-temp-")
    how = ["--minutes=%d" % minutes] if minutes is not None else []
    door = case.door(first, *options, link=None,
                     wrapper=(sys.executable, WWIV_BBS, *how, mode, case.wwiv_temp))
    return (door,) + listening_line(door)


def start_magicka(case, how, door_words, stdio=True, minutes=None):
    """The door as Magicka runs a door for one caller on a free loopback
    port (tools/magicka_bbs.py), how "telnet" or "ssh": its Command a script
    that runs door_words ($1 the node, $2 the descriptor, as the script
    sees them; $MAGICKA Magicka's directory, case.magicka_path). Returns
    (door, the listening line, the port)."""
    case.magicka_path = case.temp_dir("mivo-magicka-")
    script = os.path.join(case.magicka_path, "mivonews.sh")
    words = [w.replace("$MAGICKA", case.magicka_path) for w in door_words]
    with open(script, "w") as f:
        f.write("#!/bin/sh\nexec %s\n" % " ".join(words))
    os.chmod(script, 0o755)
    flags = ["--stdio=%s" % ("true" if stdio else "false")]
    if minutes is not None:
        flags.append("--minutes=%d" % minutes)
    door = case.door(None, link=None, program=script,
                     wrapper=(sys.executable, MAGICKA_BBS, *flags, how, case.magicka_path))
    return (door,) + listening_line(door)


def listening_line(door):
    """The first line on the door's standard error, listening on HOST:PORT,
    and the port."""
    def first_line():
        err = door.stderr()
        if b"\n" in err:
            return err.split(b"\n", 1)[0].decode() + "\n"
        # A door that ended without the line has said all it will.
        return err.decode() if door.poll() is not None else False

    line = eventually(first_line, "the door's listening line")
    m = re.fullmatch(r"listening on (\S+):(\d+)\n", line)
    if not m:
        raise AssertionError("no listening line: %r" % line)
    return line, int(m.group(2))


def finish(door):
    """The listening door's exit code (None: killed after the time-out) and
    what it wrote to standard error after its listening line."""
    code = door.wait()
    return code, door.stderr().split(b"\n", 1)[1]


def connect(case, host, port):
    """A caller on a TCP connection to the door, closed after the test:
    (socket, Caller on it)."""
    sock = socket.create_connection((host, port), timeout=10)
    sock.settimeout(None)  # the Caller reads with its own deadlines
    case.addCleanup(sock.close)
    return sock, Caller(sock.fileno())


def telnet_client(case, port, keep_screen=False):
    """The stock telnet client to 127.0.0.1:port in a pane of the case,
    everything the pane receives logged and the client's exit code recorded.
    keep_screen: once the client has ended, the shell shows no prompt, so
    that the door's last screen stays as the caller saw it."""
    pane = case.pane()
    pane.log_output()
    command = "telnet 127.0.0.1 %d" % port
    if keep_screen:
        command += "; echo $? > %s; exec sleep 3600" % shlex.quote(pane.rc_file)
        pane.run(command)
    else:
        pane.run(command, record_exit=True)
    return pane


def telnet_data(wire):
    """The data bytes of a telnet stream: commands and subnegotiations
    removed, IAC IAC as FF, CR NUL as CR."""
    out = bytearray()
    i = 0
    while i < len(wire):
        b = wire[i]
        if b == IAC:
            if i + 1 >= len(wire):
                break  # the rest has not arrived yet
            cmd = wire[i + 1]
            if cmd == IAC:
                out.append(IAC)
                i += 2
            elif 251 <= cmd <= 254:
                i += 3
            elif cmd == 250:
                end = wire.find(b"\xff\xf0", i)
                if end < 0:
                    break
                i = end + 2
            else:
                i += 2
            continue
        if b == 13 and i + 1 < len(wire) and wire[i + 1] == 0:
            out.append(13)
            i += 2
            continue
        out.append(b)
        i += 1
    return bytes(out)
