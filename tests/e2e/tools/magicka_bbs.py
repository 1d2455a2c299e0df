"""Magicka BBS running a door for one caller, in miniature, as its doors.c
and bbs.c do: node 2, its drop files written with CR LF into
BBS_PATH/node2 (door32.sys with comm type 2 and the caller's socket, or -1
under SSH, where there is none; dorinfo1.def, whatever the node; door.sys),
and the door's Command run with two arguments, the node and the descriptor
the door's output goes to (the socket for telnet, 1 under SSH).

- telnet (Magicka's own telnet server: IAC WILL ECHO and WILL SGA sent at
  the connection, no answers awaited):
  - Stdio = true: the door under a pty of its own (openpty with the
    kernel's default modes and 24 x 80; the door a session leader on the
    pty's slave as standard input and output, its standard error Magicka's)
    and Magicka's pump between the caller's socket and the pty's master:
    from the caller, LF and NUL dropped and telnet removed (IAC IAC read as
    FF; WILL, WONT, DO and DONT BINARY answered into the door's input, as
    Magicka does), and the bytes that come while no door runs dropped; to
    the caller, FF doubled. It keeps reading after the door has exited,
    until five seconds pass with nothing to read, and holds the slave open
    all along.
  - Stdio = false: system() of the command line, the door inheriting the
    socket, its standard input and output Magicka's.
- ssh (Magicka under its SSH server's forkpty, with ICANON, ECHO and ECHONL
  off and the input flags cleared; the SSH server copies the pty's master
  to the channel, here a plain TCP connection carrying the channel's bytes):
  - Stdio = true: the door with Magicka's own standard input and output,
    that pty's slave, and Magicka's standard error;
  - Stdio = false: no door; the caller reads Magicka's line that non-stdio
    doors are broken on SSH.

usage: magicka_bbs.py [--minutes=N] [--stdio=false] telnet|ssh BBS_PATH COMMAND
First of all "listening on 127.0.0.1:PORT" goes to standard error; once the
door has been reaped, "door ended N" (its exit code); the caller gets
"Back in Magicka." CR LF when Magicka is back at its menu, and the
connection closes."""
import fcntl
import os
import select
import signal
import struct
import subprocess
import sys
import termios
import time

from bbs_telnet import SGA, ECHO, WILL, accept_one_caller

NODE = 2
IAC, DONT, DO, WONT, SB, SE = 255, 254, 253, 252, 250, 240
BINARY = 0
VERSION = b"Magicka 0.14"
BBS_NAME = b"Magicka Test BBS"
SYSOP = b"Sys Op"
USER = {"id": 1, "firstname": b"Jan", "lastname": b"Smit", "loginname": b"jsmit",
        "location": b"Utrecht", "sec_level": 10, "timeson": 5}
SSH_NOT_STDIO = b"Non-STDIO door support on SSH is currently broken\r\n"


def door32_sys(socket_fd, minutes):
    u = USER
    lines = [b"2", b"%d" % socket_fd, b"38400", VERSION, b"%d" % u["id"],
             u["firstname"] + b" " + u["lastname"], u["loginname"], b"%d" % u["sec_level"],
             b"%d" % minutes, b"1", b"%d" % NODE]
    return b"".join(line + b"\r\n" for line in lines)


def dorinfo1_def(minutes):
    u = USER
    first, _, last = SYSOP.partition(b" ")
    lines = [BBS_NAME, first, last, b"COM1", b"38400 BAUD,N,8,1", b"0", u["firstname"],
             u["lastname"], u["location"], b"1", b"%d" % u["sec_level"], b"%d" % minutes, b"-1"]
    return b"".join(line + b"\r\n" for line in lines)


def door_sys(minutes):
    u = USER
    lines = [b"COM1:", b"38400", b"8", b"%d" % NODE, b"38400", b"Y", b"N", b"Y", b"Y",
             u["firstname"] + b" " + u["lastname"], u["location"], b"00-0000-0000",
             b"00-0000-0000", b"SECRET", b"%d" % u["sec_level"], b"%d" % u["timeson"],
             b"01-01-1971", b"%d" % (minutes * 60), b"%d" % minutes, b"GR", b"25", b"N", b"",
             b"", b"", b"%d" % u["id"], b"", b"0", b"0", b"0", b"99999", b"01-01-1971", b"",
             b"", SYSOP, u["loginname"], b"none", b"Y", b"N", b"Y", b"7", b"0", b"01-01-1971",
             b"00:00", b"00:00", b"32768", b"0", b"0", b"0", b"None.", b"0", b"0"]
    return b"".join(line + b"\r\n" for line in lines)


def write_door32sys(bbs_path, socket_fd, minutes):
    node_dir = os.path.join(bbs_path, "node%d" % NODE)
    os.makedirs(node_dir, exist_ok=True)
    for name, data in (("door32.sys", door32_sys(socket_fd, minutes)),
                       ("dorinfo1.def", dorinfo1_def(minutes)), ("door.sys", door_sys(minutes))):
        with open(os.path.join(node_dir, name), "wb") as f:
            f.write(data)


class Doors:
    """running_door and doorchld_handler: SIGCHLD reaps the door."""

    def __init__(self):
        self.running = False
        self.pid = None
        signal.signal(signal.SIGCHLD, self._reaped)

    def _reaped(self, signum, frame):
        while True:
            try:
                pid, status = os.waitpid(-1, os.WNOHANG)
            except ChildProcessError:
                break
            if pid <= 0:
                break
            if pid == self.pid:
                sys.stderr.write("door ended %d\n" % os.waitstatus_to_exitcode(status))
                sys.stderr.flush()
        self.running = False


class CallerFilter:
    """The telnet reading of runexternal's loop, gotiac carried over."""

    def __init__(self):
        self.gotiac = 0
        self.iac = 0
        self.binary = 0

    def take(self, data, master, running):
        out = bytearray()
        for c in data:
            if c in (0x0A, 0x00):
                continue
            if not running:
                continue
            if c == IAC:
                if self.gotiac == 1:
                    out.append(c)
                    self.gotiac = 0
                else:
                    self.gotiac = 1
            elif self.gotiac == 1:
                if c in (DONT, DO, WONT, WILL):
                    self.gotiac, self.iac = 2, c
                elif c == SB:
                    self.gotiac = 3
                else:
                    self.gotiac = 0
            elif self.gotiac == 2:
                if c == BINARY:
                    wanted = 1 if self.iac in (WILL, DO) else 0
                    if self.binary != wanted:
                        self.binary = wanted
                        answer = {WILL: DO, WONT: DONT, DO: WILL, DONT: WONT}[self.iac]
                        os.write(master, bytes([IAC, answer, BINARY]))
                self.gotiac = 0
            elif self.gotiac == 3:
                if c == SE:
                    self.gotiac = 0
            else:
                out.append(c)
        return bytes(out)


def run_telnet_stdio(doors, caller, argv):
    master, slave = os.openpty()
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 24, 80, 0, 0))
    doors.running = True
    # dup2 of the slave on 0 and 1, setsid, TIOCSCTTY: the slave opened
    # after setsid is the controlling terminal; standard error stays.
    actions = [(os.POSIX_SPAWN_OPEN, 0, os.ttyname(slave), os.O_RDWR, 0),
               (os.POSIX_SPAWN_DUP2, 0, 1)]
    doors.pid = os.posix_spawn(argv[0], argv, os.environ, file_actions=actions, setsid=True)
    sock = caller.fileno()
    reader = CallerFilter()
    flush = False
    while doors.running or not flush:
        ready, _, _ = select.select([master, sock], [], [], 5)
        if sock in ready:
            data = os.read(sock, 256)
            if not data:
                os.close(master)
                return False  # disconnect("Socket Closed"): Magicka ends
            data = reader.take(data, master, doors.running)
            if data:
                os.write(master, data)
        elif master in ready:
            try:
                data = os.read(master, 256)
            except OSError:
                data = None  # EIO: len -1, nothing written
            if data == b"":
                os.close(master)
                break
            if data:
                os.write(sock, data.replace(b"\xff", b"\xff\xff"))
        elif not ready and not doors.running:
            flush = True
    os.close(slave)
    return True


def run_ssh(doors, caller, argv, stdio):
    """The BBS's pty as the SSH server made it, its master copied to the
    caller both ways while the door runs with the slave."""
    master, slave = os.openpty()
    mode = termios.tcgetattr(slave)
    mode[3] &= ~(termios.ICANON | termios.ECHO | termios.ECHONL)
    mode[0] &= termios.INLCR
    termios.tcsetattr(slave, termios.TCSAFLUSH, mode)
    sock = caller.fileno()
    if not stdio:
        os.write(slave, SSH_NOT_STDIO)
    else:
        doors.running = True
        actions = [(os.POSIX_SPAWN_OPEN, 0, os.ttyname(slave), os.O_RDWR, 0),
                   (os.POSIX_SPAWN_DUP2, 0, 1)]
        doors.pid = os.posix_spawn(argv[0], argv, os.environ, file_actions=actions,
                                   setsid=True)
    # while (running_door) sleep(1); meanwhile the SSH server copies both ways.
    next_look = time.monotonic() + 1
    while True:
        if time.monotonic() >= next_look:
            if not doors.running:
                break
            next_look += 1
        ready, _, _ = select.select([master, sock], [], [], max(0, next_look - time.monotonic()))
        if sock in ready:
            data = os.read(sock, 4096)
            if not data:
                return False, master, slave
            os.write(master, data)
        if master in ready:
            os.write(sock, os.read(master, 4096))
    return True, master, slave


def back_at_the_menu(caller, master, slave):
    """Magicka's next line through its pty, the SSH server copying all that
    the pty holds up to it."""
    os.write(slave, b"Back in Magicka.\r\n")
    seen = b""
    while not seen.endswith(b"Back in Magicka.\r\n"):
        data = os.read(master, 4096)
        caller.sendall(data)
        seen = (seen + data)[-64:]


def main():
    args = sys.argv[1:]
    minutes = 45
    stdio = True
    while args[0].startswith("--"):
        name, _, value = args.pop(0).partition("=")
        if name == "--minutes":
            minutes = int(value)
        elif name == "--stdio":
            stdio = value == "true"
    how, bbs_path, command = args
    caller = accept_one_caller()
    doors = Doors()
    if how == "telnet":
        caller.sendall(bytes([IAC, WILL, ECHO, IAC, WILL, SGA]))
        socket_fd = caller.fileno()
        os.set_inheritable(socket_fd, True)
        write_door32sys(bbs_path, socket_fd, minutes)
        argv = [command, str(NODE), str(socket_fd)]
        if stdio:
            going_on = run_telnet_stdio(doors, caller, argv)
        else:
            signal.signal(signal.SIGCHLD, signal.SIG_DFL)  # system() waits for its own
            code = subprocess.call(" ".join(argv), shell=True, close_fds=False)
            sys.stderr.write("door ended %d\n" % code)
            sys.stderr.flush()
            going_on = True
        if going_on:
            caller.sendall(b"Back in Magicka.\r\n")
    else:
        write_door32sys(bbs_path, -1, minutes)
        going_on, master, slave = run_ssh(doors, caller, [command, str(NODE), "1"], stdio)
        if going_on:
            back_at_the_menu(caller, master, slave)
    caller.close()


if __name__ == "__main__":
    main()
