"""The README's first command on a fresh clone, pasted into an interactive
bash, zsh and sh as a new user would: it builds the door and reaches page 1
of the demo, and Exit brings the shell back with exit code 0; and the same
while another install holds dpkg's lock with one of the demo's packages
unpacked, where it waits for that install instead of failing."""
import fcntl
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import tmux_pane  # noqa: E402

from programs import SOURCE_DIR  # noqa: E402

# Interactive shells with their own start files left out; bash keeps its
# history expansion, which is what an unquoted ! trips over.
SHELLS = [
    ("bash", "bash --norc --noprofile -i"),
    ("zsh", "zsh -f -i"),
    ("sh", "sh -i"),
]

PAGE_LINE = "    Page (1) of (4)     MIVO-NEWS - the demo news pages"
MENU_BAR = "         [ Next ]    [ Prev ]    [ Exit ]"


def first_command(readme):
    """The first line of the first indented code block."""
    previous = ""
    for line in readme.split("\n"):
        if line.startswith("    ") and line.strip() and not previous.strip():
            return line.strip()
        previous = line
    raise AssertionError("README.md has no indented command")


def page_one(rows):
    return (len(rows) >= 25 and rows[0].rstrip() == PAGE_LINE
            and rows[22].rstrip() == MENU_BAR and rows[24].startswith("Local Sysop"))


def prompt_back(rows, command):
    """The shell's bare prompt on the last line written, below the typed
    command: the command has ended. (The prompt before the command is typed
    must not count.)"""
    written = [r.rstrip() for r in rows if r.strip()]
    typed = [i for i, r in enumerate(written) if command in r]
    return bool(typed) and typed[-1] < len(written) - 1 and written[-1] == "$"


DPKG = "/var/lib/dpkg"
# One of the packages the demo installs; small, with no maintainer scripts.
A_DEMO_PACKAGE = "scdoc"
# What apt shows while it waits for dpkg's lock.
APT_WAITING = "Waiting for cache lock"


class OtherInstall:
    """Another install at work, on a copy of dpkg's database (the demo sees
    it in a private mount namespace): it holds dpkg's locks as apt and dpkg
    do (fcntl) with package unpacked but not yet configured, and then
    configures it and lets go of the locks."""

    def __init__(self, top, package):
        self.dir = os.path.join(top, "dpkg")
        subprocess.run(["cp", "-a", DPKG, self.dir], check=True)
        self.status = os.path.join(self.dir, "status")
        with open(self.status) as f:
            self.configured = f.read()
        stanzas = self.configured.split("\n\n")
        at = [i for i, s in enumerate(stanzas) if s.startswith("Package: %s\n" % package)]
        assert len(at) == 1 and "\nStatus: install ok installed\n" in stanzas[at[0]] + "\n", package
        stanzas[at[0]] = stanzas[at[0]].replace("Status: install ok installed",
                                                "Status: install ok unpacked")
        self.locks = []
        for name in ("lock-frontend", "lock"):
            fd = os.open(os.path.join(self.dir, name), os.O_RDWR | os.O_CREAT, 0o640)
            fcntl.lockf(fd, fcntl.LOCK_EX)
            self.locks.append(fd)
        self._write("\n\n".join(stanzas))

    def _write(self, text):
        with open(self.status, "w") as f:
            f.write(text)

    def finish(self):
        if self.locks:
            self._write(self.configured)
            for fd in self.locks:
                os.close(fd)
            self.locks = []

    def shell(self, start):
        """start in a mount namespace where the copy is dpkg's database."""
        return "unshare --mount sh -c 'mount --bind %s %s && exec %s'" % (self.dir, DPKG, start)


def can_mount_privately():
    return (os.geteuid() == 0 and shutil.which("unshare") and os.path.isdir(DPKG) and
            subprocess.run(["unshare", "--mount", "true"], capture_output=True).returncode == 0)


@unittest.skipUnless(shutil.which("tmux") and shutil.which("git"), "tmux and git are needed")
class FirstCommandTest(unittest.TestCase):
    built = False

    @classmethod
    def setUpClass(cls):
        if subprocess.run(["git", "-C", SOURCE_DIR, "rev-parse"], capture_output=True).returncode:
            raise unittest.SkipTest("the source tree is not a git checkout")
        # The command installs what is missing first; without root that step
        # can only print the apt-get line, so there is nothing to try here.
        deps = subprocess.run(["sh", os.path.join(SOURCE_DIR, "scripts", "install-deps.sh")],
                              capture_output=True, text=True)
        if deps.returncode:
            raise unittest.SkipTest("packages are missing: " + deps.stderr.strip())
        # One clone for the class: the first run builds it, the others find it built.
        cls.dir = tempfile.mkdtemp(prefix="mivo_first_")
        cls.clone = os.path.join(cls.dir, "mivonews")
        subprocess.run(["git", "clone", "-q", SOURCE_DIR, cls.clone], check=True,
                       capture_output=True)
        with open(os.path.join(cls.clone, "README.md")) as f:
            cls.command = first_command(f.read())

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.dir, True)

    def run_in(self, shell, start, while_typed=None):
        """The command typed into shell (started by start) reaches page 1, and
        Exit ends it with exit code 0; while_typed(tmux) runs once it is typed."""
        timeout = 60 if FirstCommandTest.built else 240
        tmux = tmux_pane.TmuxPane(cwd=self.clone, env=tmux_pane.shell_env(JOBS="4", HOME=self.dir))
        self.addCleanup(tmux.close)
        # Niced: the rest of the suite runs beside this build.
        tmux.type("exec nice -n 10 " + start)
        tmux.send("Enter")
        tmux.type("PS1='$ '; echo ready-$((6*7))")
        tmux.send("Enter")
        # (Typed ahead, the line may come back after the new shell's first prompt.)
        tmux.wait_for(lambda rows: any(r.rstrip().endswith("ready-42") for r in rows),
                      shell + " answering")
        tmux.type(self.command)
        tmux.send("Enter")
        if while_typed:
            while_typed(tmux)
        rows = tmux.wait_for(lambda rows: page_one(rows) or prompt_back(rows, self.command),
                             "page 1 of the demo with its menu bar and status line", timeout)
        self.assertTrue(page_one(rows), "the command ended before page 1:\n" + "\n".join(rows))
        FirstCommandTest.built = True

        # Right twice is Exit; the exit screen's title animation ends the door.
        tmux.send("Right", "Right", "Enter")
        tmux.wait_for(lambda rows: os.path.basename(tmux.display(
            "#{pane_current_command}"))
                      != "mivonews", "the door's end", 60)
        tmux.type("echo door-ended-$?")
        tmux.send("Enter")
        rows = tmux.wait_for(lambda rows: any(re.match(r"door-ended-\d+$", r.rstrip())
                                              for r in rows), "the exit code", 30)
        self.assertIn("door-ended-0", [r.rstrip() for r in rows])

    def programs_built(self):
        build = os.path.join(self.clone, "build")
        found = []
        for top, dirs, files in os.walk(build):
            dirs[:] = [d for d in dirs if d != "CMakeFiles"]
            for name in files:
                path = os.path.join(top, name)
                with open(path, "rb") as f:
                    if f.read(4) == b"\x7fELF" and os.access(path, os.X_OK):
                        found.append(os.path.relpath(path, build))
        return found

    def test_the_first_command_in_each_shell(self):
        for shell, start in SHELLS:
            with self.subTest(shell=shell):
                if not shutil.which(shell):
                    self.skipTest(shell + " is not installed")
                self.run_in(shell, start)
        # It built the door and nothing else: no test, tool or benchmark.
        self.assertEqual(self.programs_built(), [os.path.join("src", "viewer", "mivonews")])

    @unittest.skipUnless(can_mount_privately(), "root and a private mount namespace are needed")
    def test_the_first_command_waits_for_another_install(self):
        other = OtherInstall(self.dir, A_DEMO_PACKAGE)
        self.addCleanup(other.finish)

        def waited_for(tmux):
            # The demo is waiting for dpkg (or, failing at once, has ended);
            # apt-get update comes first and may take minutes on a loaded line.
            rows = tmux.wait_for(lambda rows: any(APT_WAITING in r for r in rows)
                                 or prompt_back(rows, self.command),
                                 "apt waiting for dpkg's lock", 300)
            self.assertTrue(any(APT_WAITING in r for r in rows),
                            "the command did not wait for dpkg's lock:\n" + "\n".join(rows))
            other.finish()
        self.run_in("sh", other.shell("sh -i"), waited_for)


if __name__ == "__main__":
    unittest.main()
