"""WWIV 5 on Linux running a chain for one telnet caller, in miniature: it
takes one caller on a free loopback port and opens telnet as its socket
layer does (IAC DONT ECHO, WILL ECHO, WILL SGA, DONT LINEMODE, sent without
waiting for answers), writes the instance's drop files into its temp
directory byte for byte as its dropfile.cpp does on Linux (chain.txt with LF
ends but for line 20's CR LF, dorinfo1.def with CR LF, door.sys and
door32.sys with LF; door32.sys says comm type 0, since WWIV returns 0 off
Windows, with the caller's socket on line 2 and the time left in seconds on
line 9; chain.txt line 32 the WWIVnet node number, not the instance),
expands the chain's command line as stuff_in does (%C %D %E %R the files,
%N the instance, %H the socket, %T the minutes left, %% a percent sign) and
runs it with /bin/bash -c as exec_unix.cpp does, the caller's socket
inherited either way:

- stdio (a chain with exec mode STDIO, never binary): under a pty made as
  forkpty makes it with <sys/ttydefaults.h>'s TTYDEF_* modes and 80 x 25,
  the pump between the caller's socket and the pty's master: a loop of
  select (one second at most), waitpid(WNOHANG), which leaves the loop as
  soon as the chain has exited whatever the pty still holds, then one byte
  from the caller (FF and the two bytes after it dropped, as are Ctrl-C)
  and one byte from the pty (LF sent as CR LF, FF sent as it is, not
  doubled). Once the caller has hung up, the socket reads as ready on every
  pass and its read (end of file, or an error) leaves the byte 0: the pump
  spins, writing a NUL to the door each pass, until the chain exits by
  itself; what the door writes goes to the dead socket, no write's result
  looked at;
- socket (exec mode none, a DOOR32 door that takes the socket itself): the
  chain forked with WWIV's own standard input and output, the same loop
  reading nothing (the pty's descriptor is -1).

usage: wwiv_bbs.py [--minutes=N] stdio|socket TEMP DOOR [ARGUMENT...]
The chain's command line is DOOR ARGUMENT..., each quoted for the shell;
--minutes: the minutes the drop files give, 59 unless told. First of all "listening on 127.0.0.1:PORT" goes to standard error. Once the
chain has ended, "door ended N" (its exit code) goes there too, and the
caller gets "Back in WWIV." CR LF before the connection closes."""
import fcntl
import os
import select
import shlex
import struct
import sys
import termios

from bbs_telnet import accept_one_caller

INSTANCE = 3
NETWORK_NODE = 7400
MODEM_SPEED = 38400
MINUTES = 59  # GetMinutesRemainingForDropFile: one less than nsl() / 60
SECONDS_LEFT = 3599
VERSION = b"5.7.2"
SYSTEM = b"WWIV Test BBS"
SYSOP = b"Sys Op"
USER = {"number": 1, "alias": b"NIGHT OWL", "real_name": b"Jan Smit", "city": b"Utrecht",
        "state": b"UT", "sl": 10}
SHELL = "/bin/bash"
IAC, DONT, WILL = 255, 254, 251
ECHO, SGA, LINEMODE = 1, 3, 34
OPENING = bytes([IAC, DONT, ECHO, IAC, WILL, ECHO, IAC, WILL, SGA, IAC, DONT, LINEMODE])


def chain_txt(temp, minutes=MINUTES, seconds_left=SECONDS_LEFT):
    """CHAIN.TXT: Write's LF lines, WriteLine's CR LF for the speed (line 20)."""
    u = USER
    head = [b"%d" % u["number"], u["alias"], u["real_name"], b"", b"47", b"M", b"%10.2f" % 0.0,
            b"01/01/27", b"80", b"25", b"%d" % u["sl"], b"0", b"0", b"1", b"1",
            b"%8d.00" % seconds_left, temp.encode() + b"/gfiles/", temp.encode() + b"/data/",
            temp.encode() + b"/instance.log"]
    tail = [b"1", SYSTEM, SYSOP, b"76062", b"42", b"0", b"0", b"0", b"0", b"8N1",
            b"%d" % MODEM_SPEED, b"%d" % NETWORK_NODE, b"N", b"N", b"N", b"0", b"0"]
    return (b"".join(line + b"\n" for line in head) + b"%d\r\n" % MODEM_SPEED
            + b"".join(line + b"\n" for line in tail))


def dorinfo1_def(minutes=MINUTES):
    """DORINFO1.DEF in the "wd" mode: every line through WriteLine, CR LF."""
    u = USER
    first, _, last = u["real_name"].partition(b" ")
    lines = [SYSTEM, SYSOP, b"", b"COM1", b"%d BAUD,N,8,1" % MODEM_SPEED, b"0", first, last,
             u["city"] + b", " + u["state"], b"1", b"%d" % u["sl"], b"%d" % minutes]
    return b"".join(line + b"\r\n" for line in lines)


def door_sys(temp, minutes=MINUTES):
    """DOOR.SYS: Write's LF lines."""
    u = USER
    lines = [b"COM1", b"%d" % MODEM_SPEED, b"8", b"%d" % INSTANCE, b"%d" % MODEM_SPEED, b"Y",
             b"N", b"N", b"N", u["real_name"], u["city"] + b", " + u["state"], b"555-1234",
             u["real_name"], b"X", b"%d" % u["sl"], b"5", b"01/01/27", b"%d" % (60 * minutes),
             b"%d" % minutes, b"GR", b"25", b"N", b"1,2,3", b"0", b"12/31/99",
             b"%d" % u["number"], b"Y", b"0", b"0", b"0", b"0", b"01/01/80",
             temp.encode() + b"/data/", temp.encode() + b"/gfiles/", SYSOP, u["alias"],
             b"00:01", b"Y", b"N", b"N", b"7", b"0", b"01/01/27", b"21:07:42", b"00:01", b"99",
             b"0", b"0", b"0", b"", b"3", b"0"]
    return b"".join(line + b"\n" for line in lines)


def door32_sys(handle, minutes=MINUTES):
    """DOOR32.SYS in the "wt" mode: WriteLine's LF; comm type 0 off Windows."""
    u = USER
    lines = [b"0", b"%d" % handle, b"%d" % MODEM_SPEED, b"WWIV " + VERSION,
             b"%d" % u["number"], u["real_name"], u["alias"], b"%d" % u["sl"],
             b"%d" % (60 * minutes), b"1", b"%d" % INSTANCE]
    return b"".join(line + b"\n" for line in lines)


def write_drop_files(temp, handle, minutes=MINUTES):
    """The four files the door can read, as create_chain_file leaves them;
    their paths by stuff_in's letter."""
    files = {"C": ("chain.txt", chain_txt(temp, minutes, 60 * minutes + 59)),
             "D": ("dorinfo1.def", dorinfo1_def(minutes)),
             "R": ("door.sys", door_sys(temp, minutes)),
             "E": ("door32.sys", door32_sys(handle, minutes))}
    paths = {}
    for letter, (name, data) in files.items():
        paths[letter] = os.path.join(temp, name)
        with open(paths[letter], "wb") as f:
            f.write(data)
    return paths


def stuff_in(command, paths, handle, minutes):
    out = ""
    i = 0
    while i < len(command):
        c = command[i]
        if c != "%":
            out += c
            i += 1
            continue
        letter = command[i + 1].upper() if i + 1 < len(command) else ""
        values = {"%": "%", "N": str(INSTANCE), "H": str(handle), "T": str(minutes),
                  "M": str(MODEM_SPEED)}
        out += paths[letter] if letter in paths else values.get(letter, "")
        i += 2
    return out


def ttydef_termios():
    """forkpty's termios from TTYDEF_IFLAG, _OFLAG, _LFLAG, _CFLAG and
    _SPEED, and ttydefchars copied over c_cc as a block: its BSD order on
    Linux's indexes."""
    t = termios
    iflag = t.BRKINT | t.ISTRIP | t.ICRNL | t.IMAXBEL | t.IXON | t.IXANY
    oflag = t.OPOST | t.ONLCR | t.TAB3
    lflag = t.ECHO | t.ICANON | t.ISIG | t.IEXTEN | t.ECHOE | t.ECHOKE | t.ECHOCTL
    cflag = t.CREAD | t.CS7 | t.PARENB | t.HUPCL
    ctrl = lambda ch: ord(ch) & 0x1F  # noqa: E731
    # CEOF CEOL CEOL CERASE CWERASE CKILL CREPRINT - CINTR CQUIT CSUSP CDSUSP
    # CSTART CSTOP CLNEXT CDISCARD CMIN CTIME CSTATUS -
    bsd = [ctrl("D"), 0, 0, 0x7F, ctrl("W"), ctrl("U"), ctrl("R"), 0, ctrl("C"), 0x1C,
           ctrl("Z"), ctrl("Y"), ctrl("Q"), ctrl("S"), ctrl("V"), ctrl("O"), 1, 0, ctrl("T"), 0]
    cc = [bytes([b]) for b in bsd] + [b"\0"] * (32 - len(bsd))
    return [iflag, oflag, cflag, lflag, t.B9600, t.B9600, cc]


def spawn_under_pty(command):
    """forkpty and execv of /bin/bash -c command: the pty's master, the pid."""
    master, slave = os.openpty()
    termios.tcsetattr(slave, termios.TCSANOW, ttydef_termios())
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
    actions = [(os.POSIX_SPAWN_OPEN, 0, os.ttyname(slave), os.O_RDWR, 0),
               (os.POSIX_SPAWN_DUP2, 0, 1), (os.POSIX_SPAWN_DUP2, 0, 2)]
    try:
        pid = os.posix_spawn(SHELL, [SHELL, "-c", command], os.environ, file_actions=actions,
                             setsid=True)
    finally:
        os.close(slave)
    return master, pid


def child_exited(pid):
    wp, status = os.waitpid(pid, os.WNOHANG)
    return (wp, status) if wp == pid else None


def read_one(fd):
    """read(fd, &input, 1) into char input{}: a read that gives nothing
    (end of file) or fails leaves the byte 0."""
    try:
        return os.read(fd, 1) or b"\0"
    except OSError:
        return b"\0"


def write_unchecked(fd, data):
    """write(fd, ...) whose result nobody reads: to a hung-up caller's socket
    it fails (EPIPE, SIGPIPE ignored) and the bytes are lost."""
    try:
        os.write(fd, data)
    except OSError:
        pass


def pump(sock, master, pid):
    """UnixSpawn's loop for a STDIO chain without EFLAG_BINARY."""
    while True:
        fds = [sock] if master < 0 else [sock, master]
        ready, _, _ = select.select(fds, [], [], 1.0)
        done = child_exited(pid)
        if done:
            return done[1]
        if master < 0:
            continue  # exec mode none: nothing is read
        if sock in ready:
            data = read_one(sock)  # char input{}; read(sock, &input, 1)
            if data == b"\xff":
                read_one(sock)
                read_one(sock)
                continue
            if data == b"\x03":
                continue
            write_unchecked(master, data)
        if master in ready:
            data = read_one(master)
            write_unchecked(sock, b"\r\n" if data == b"\n" else data)


def main():
    args = sys.argv[1:]
    minutes = MINUTES
    if args[0].startswith("--minutes="):
        minutes = int(args.pop(0).partition("=")[2])
    mode, temp, *words = args
    command = " ".join(shlex.quote(word) for word in words)
    caller = accept_one_caller()
    caller.sendall(OPENING)
    sock = caller.fileno()
    os.set_inheritable(sock, True)  # handed to WWIV by wwivd, and kept for its chains
    paths = write_drop_files(temp, sock, minutes)
    command = stuff_in(command, paths, sock, minutes)
    if mode == "stdio":
        master, pid = spawn_under_pty(command)
    else:
        pid = os.posix_spawn(SHELL, [SHELL, "-c", command], os.environ)
        master = -1
    status = pump(sock, master, pid)
    if master >= 0:
        os.close(master)
    sys.stderr.write("door ended %d\n" % os.waitstatus_to_exitcode(status))
    sys.stderr.flush()
    try:
        caller.sendall(b"Back in WWIV.\r\n")
    except OSError:
        pass  # the caller hung up
    caller.close()


if __name__ == "__main__":
    main()
