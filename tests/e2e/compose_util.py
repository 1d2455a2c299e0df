"""mivonews-compose for the tests: the program run, a local HTTP server for
its feeds, a door directory's files as they were, the README's example news,
and the cells of a composed page."""
import http.server
import os
import re
import socket
import ssl
import subprocess
import tempfile
import threading

import programs
import render_util

BLANK = (0x20, 0x03)  # a cell no page has drawn on, as --render starts a page


def sanitized_build():
    """A build with AddressSanitizer: its shadow memory is far past any data
    limit, and its own allocations double a run's resident size."""
    try:
        with open(os.path.join(programs.BUILD_DIR, "CMakeCache.txt")) as f:
            return any(line.strip() == "MIVO_SANITIZE:BOOL=ON" for line in f)
    except OSError:
        return False


# The most a hostile source may make compose take, resident: a bound, not a
# figure (the figures are in docs/performance.md).
MOST_PEAK_KIB = 48 * 1024 * (2 if sanitized_build() else 1)
# As cron starts it: the C locale, which compose must not need.
CRON_ENV = dict(os.environ, LC_ALL="C", LANG="C")


def compose(*args, timeout=120):
    """Runs mivonews-compose: (exit code, stdout, stderr)."""
    r = subprocess.run([programs.COMPOSE] + list(args), stdin=subprocess.DEVNULL,
                       capture_output=True, timeout=timeout, env=CRON_ENV)
    return r.returncode, r.stdout, r.stderr


def peak_memory_kib(*args, timeout=120):
    """Runs mivonews-compose in a child of its own: (exit code, stderr, peak KiB)."""
    read_end, write_end = os.pipe()
    pid = os.fork()
    if pid == 0:
        os.dup2(write_end, 2)
        devnull = os.open(os.devnull, os.O_RDWR)
        os.dup2(devnull, 0)
        os.dup2(devnull, 1)
        os.execve(programs.COMPOSE, [programs.COMPOSE] + list(args), CRON_ENV)
    os.close(write_end)
    with os.fdopen(read_end, "rb") as f:
        err = f.read()
    _, status, usage = os.wait4(pid, 0)
    return os.waitstatus_to_exitcode(status), err, usage.ru_maxrss


def snapshot(directory):
    """{name: bytes} of every file in directory."""
    out = {}
    for name in os.listdir(directory):
        with open(os.path.join(directory, name), "rb") as f:
            out[name] = f.read()
    return out


def readme_example_news():
    """The Markdown of the README's example, as the README shows it."""
    with open(os.path.join(programs.SOURCE_DIR, "README.md"), encoding="utf-8") as f:
        readme = f.read()
    block = readme.split("An example news source, `news.md`:\n\n", 1)[1]
    block = block.split("\nand the pages of it", 1)[0]
    return "\n".join(line[4:] for line in block.split("\n")).strip() + "\n"


class FeedServer:
    """An HTTP server on 127.0.0.1, port 0: routes maps a path to (status,
    headers, body); a body that is a function writes the answer itself."""

    def __init__(self, routes, self_signed=False):
        outer = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                outer.requests.append(self.path)
                status, headers, body = outer.routes.get(self.path, (404, {}, b"no"))
                self.send_response(status)
                for k, v in headers.items():
                    self.send_header(k, v)
                if callable(body):
                    self.end_headers()
                    try:
                        body(self.wfile)
                    except (BrokenPipeError, ConnectionResetError):
                        pass
                    return
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *args):
                pass

        self.routes = routes
        self.requests = []
        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.server.daemon_threads = True
        self.scheme = "http"
        if self_signed:  # a certificate no authority signed, for localhost
            self.scheme = "https"
            keys = tempfile.mkdtemp(prefix="mivo-tls-")
            cert, key = os.path.join(keys, "cert.pem"), os.path.join(keys, "key.pem")
            subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes",
                            "-subj", "/CN=127.0.0.1", "-days", "1", "-keyout", key, "-out", cert],
                           check=True, capture_output=True, timeout=60)
            context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
            context.load_cert_chain(cert, key)
            self.server.socket = context.wrap_socket(self.server.socket, server_side=True)
            for name in (cert, key):
                os.unlink(name)
            os.rmdir(keys)
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def url(self, path):
        return "%s://127.0.0.1:%d%s" % (self.scheme, self.server.server_address[1], path)

    def close(self):
        self.server.shutdown()
        self.server.server_close()


class SilentServer:
    """A port that takes connections and never answers."""

    def __init__(self):
        self.sock = socket.socket()
        self.sock.bind(("127.0.0.1", 0))
        self.sock.listen(8)

    def url(self, path="/"):
        return "http://127.0.0.1:%d%s" % (self.sock.getsockname()[1], path)

    def close(self):
        self.sock.close()


def page_cells(path):
    """(24 rows of 80 (char, attr), cursor column, cursor row) of a page."""
    r = render_util.run("--render", path, "--format=cells")
    assert r.returncode == 0, r.stderr
    lines = r.stdout.decode().split("\n")
    cursor = re.match(r"cursor (\d+) (\d+) attr", lines[24])
    return render_util.parse_cells(r.stdout), int(cursor.group(1)), int(cursor.group(2))


def row_text(row):
    return "".join(render_util.glyph_char(c) for c, _ in row).rstrip()
