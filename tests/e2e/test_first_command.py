"""The README's first command on a fresh clone, pasted into an interactive
bash, zsh and sh as a new user would: it builds the door and reaches page 1
of the demo, and Exit brings the shell back with exit code 0."""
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


@unittest.skipUnless(shutil.which("tmux") and shutil.which("git"), "tmux and git are needed")
class FirstCommandTest(unittest.TestCase):
    def setUp(self):
        if subprocess.run(["git", "-C", SOURCE_DIR, "rev-parse"], capture_output=True).returncode:
            self.skipTest("the source tree is not a git checkout")
        # The command installs what is missing first; without root that step
        # can only print the apt-get line, so there is nothing to try here.
        deps = subprocess.run(["sh", os.path.join(SOURCE_DIR, "scripts", "install-deps.sh")],
                              capture_output=True, text=True)
        if deps.returncode:
            self.skipTest("packages are missing: " + deps.stderr.strip())
        self.dir = tempfile.mkdtemp(prefix="mivo_first_")
        self.addCleanup(shutil.rmtree, self.dir, True)
        self.clone = os.path.join(self.dir, "mivonews")
        subprocess.run(["git", "clone", "-q", SOURCE_DIR, self.clone], check=True,
                       capture_output=True)
        with open(os.path.join(self.clone, "README.md")) as f:
            self.command = first_command(f.read())

    def run_in(self, shell, start, timeout):
        tmux = tmux_pane.TmuxPane(cwd=self.clone, env=tmux_pane.shell_env(JOBS="4", HOME=self.dir))
        self.addCleanup(tmux.close)
        # Niced: the rest of the suite runs beside this build.
        tmux.type("exec nice -n 10 " + start)
        tmux.send("Enter")
        tmux.type("PS1='$ '; echo ready-$((6*7))")
        tmux.send("Enter")
        tmux.wait_for(lambda rows: "ready-42" in [r.rstrip() for r in rows], shell + " answering")
        tmux.type(self.command)
        tmux.send("Enter")
        rows = tmux.wait_for(lambda rows: page_one(rows) or prompt_back(rows, self.command),
                             "page 1 of the demo with its menu bar and status line", timeout)
        self.assertTrue(page_one(rows), "the command ended before page 1:\n" + "\n".join(rows))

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
        # The first shell builds the clone; the others find the build done.
        first = True
        for shell, start in SHELLS:
            with self.subTest(shell=shell):
                if not shutil.which(shell):
                    self.skipTest(shell + " is not installed")
                self.run_in(shell, start, 240 if first else 60)
                first = False
        # It built the door and nothing else: no test, tool or benchmark.
        self.assertEqual(self.programs_built(), [os.path.join("src", "viewer", "mivonews")])


if __name__ == "__main__":
    unittest.main()
