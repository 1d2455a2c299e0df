"""Helpers for telnet callers: the door on --listen, a minimal telnet reader,
and a stock telnet client in a tmux server of its own."""
import os
import re
import select
import shutil
import subprocess
import tempfile
import time

import h7_util as u

IAC = 0xFF
OFFERS = b"\xff\xfb\x01\xff\xfb\x03\xff\xfb\x00\xff\xfd\x00"


def start_listening(first, *options, host="127.0.0.1", cwd=None):
    """The door on --listen=HOST:0. Returns (process, the port it took)."""
    proc = subprocess.Popen([u.MIVONEWS, first, "--listen=%s:0" % host] + list(options),
                            cwd=cwd, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE)
    line = proc.stderr.readline().decode()
    m = re.fullmatch(r"listening on (\S+):(\d+)\n", line)
    if not m:
        u.stop(proc)
        raise AssertionError("no listening line: %r" % line)
    return proc, int(m.group(2))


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


class ClientPane:
    """A private tmux server (-f /dev/null) with one 80 x 25 pane running sh;
    everything the pane receives is logged."""

    def __init__(self, env=None):
        self.socket = "mivo_telnet_%d_%d" % (os.getpid(), time.monotonic_ns())
        self.dir = tempfile.mkdtemp(prefix="mivo_telnet_")
        self.log = os.path.join(self.dir, "pane.log")
        self.rc_file = os.path.join(self.dir, "rc")
        base = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "TERM": "tmux-256color",
                "LANG": "C.UTF-8", "LC_ALL": "C.UTF-8", "PS1": "$ "}
        base.update(env or {})
        self.tmux("-f", "/dev/null", "new-session", "-d", "-x", "80", "-y", "25", "-s", "c",
                  "env", "-i", ["%s=%s" % kv for kv in base.items()], "sh")
        self.tmux("set-option", "-g", "alternate-screen", "off")
        open(self.log, "wb").close()
        self.tmux("pipe-pane", "-t", "c", "cat >> " + self.log)

    def tmux(self, *args):
        # (a list as the last piece of args is spread)
        flat = []
        for a in args:
            flat.extend(a if isinstance(a, list) else [a])
        return subprocess.run(["tmux", "-L", self.socket] + flat, check=True,
                              capture_output=True, text=True, timeout=20).stdout

    def close(self):
        subprocess.run(["tmux", "-L", self.socket, "kill-server"], capture_output=True)
        shutil.rmtree(self.dir, ignore_errors=True)

    def run(self, command):
        self.tmux("send-keys", "-t", "c", "-l", "%s; echo $? > %s" % (command, self.rc_file))
        self.tmux("send-keys", "-t", "c", "Enter")

    def keys(self, *names):
        self.tmux("send-keys", "-t", "c", *names)

    def text(self):
        return self.tmux("capture-pane", "-p", "-t", "c").split("\n")

    def escaped(self):
        return self.tmux("capture-pane", "-p", "-e", "-t", "c").split("\n")

    def logged(self):
        with open(self.log, "rb") as f:
            return f.read()

    def wait_for(self, predicate, what, timeout=15):
        deadline = time.monotonic() + timeout
        while True:
            got = predicate()
            if got:
                return got
            if time.monotonic() > deadline:
                raise AssertionError("timed out waiting for %s; pane:\n%s"
                                     % (what, "\n".join(self.text())))
            time.sleep(0.05)

    def exited(self):
        """The command's exit code once it has ended, else None."""
        try:
            with open(self.rc_file) as f:
                content = f.read()
            return int(content) if content.endswith("\n") else None
        except FileNotFoundError:
            return None


def read_until(sock, wanted, timeout=10.0):
    """Reads from sock until wanted(bytes so far) holds or EOF; the bytes."""
    out = b""
    deadline = time.monotonic() + timeout
    while not wanted(out):
        left = deadline - time.monotonic()
        if left <= 0:
            break
        r, _, _ = select.select([sock], [], [], left)
        if not r:
            break
        chunk = sock.recv(65536)
        if not chunk:
            break
        out += chunk
    return out
