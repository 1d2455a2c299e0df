"""A BBS's telnet server side, for the stand-ins that take their caller on
a TCP port: its negotiation, step by step, each step's requests answered by
the client before the next; what else the client asks for is refused."""
import socket
import sys

IAC, DONT, DO, WONT, WILL, SB, SE = 255, 254, 253, 252, 251, 250, 240
ECHO, SGA = 1, 3
ANSWERS = {WILL: DO, WONT: DO, DO: WILL, DONT: WILL}  # a reply's verb: the request it answers


def accept_one_caller():
    """The telnet server's one caller on a free loopback port, after the
    line "listening on 127.0.0.1:PORT" on standard error."""
    with socket.socket() as server:
        server.bind(("127.0.0.1", 0))
        server.listen(1)
        sys.stderr.write("listening on 127.0.0.1:%d\n" % server.getsockname()[1])
        sys.stderr.flush()
        caller, _ = server.accept()
    return caller


def negotiate(caller, steps):
    """steps: (text, requests) pairs, requests as (verb, option) pairs; each
    step's text and requests go out once the previous step's requests have
    their answers. Bytes after the last answer stay unread."""
    buf = b""
    for text, requests in steps:
        caller.sendall(text + b"".join(bytes([IAC, verb, option]) for verb, option in requests))
        pending = set(requests)
        while pending:
            while len(buf) < 3 or buf[0] != IAC:
                if buf and buf[0] != IAC:
                    buf = buf[1:]  # a key typed meanwhile: the BBS would read it
                    continue
                chunk = caller.recv(4096)
                if not chunk:
                    sys.exit("the caller left during the negotiation")
                buf += chunk
            verb, option = buf[1], buf[2]
            buf = buf[3:]
            if (ANSWERS.get(verb), option) in pending:
                pending.discard((ANSWERS[verb], option))
            elif verb in (WILL, DO):
                caller.sendall(bytes([IAC, DONT if verb == WILL else WONT, option]))
