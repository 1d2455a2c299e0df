"""`cmake --install` into a DESTDIR: the layout, a local session of the
installed door on the installed demo pages with the source and build trees
out of sight, and the man pages: rendered without warnings, and true to
--help (which the option table writes) and the README: the same forms, the
options in the table's order, each with the command's forms it belongs to."""
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import programs  # noqa: E402
import tmux_pane  # noqa: E402

BUILD_DIR = os.path.abspath(programs.BUILD_DIR)
SOURCE_DIR = os.path.abspath(os.environ.get("MIVO_SOURCE_DIR",
                                            os.path.join(os.path.dirname(__file__), "..", "..")))

DEMO = ["Endmivo.ans", "Endnews.ans", "MVO1.Ans", "MVO2.Ans", "MVO3.Ans", "MVO4.Ans",
        "Mivonews.Dat", "Mivonews.lcl", "dusk.png", "pictures.md"]
# What the door and its package install under the prefix.
LAYOUT = (["bin/mivonews", "bin/mivonews-setup",
           "share/man/man1/mivonews.1.gz", "share/man/man1/mivonews-setup.1.gz",
           "share/doc/mivonews/README.md", "share/doc/mivonews/copyright",
           "share/doc/mivonews/changelog.Debian.gz", "share/lintian/overrides/mivonews"]
          + ["share/mivonews/demo/" + name for name in DEMO])
# mivonews-compose, where the build had its libraries.
HAS_COMPOSE = os.path.exists(programs.COMPOSE)
PROGRAMS = ["mivonews", "mivonews-setup"] + (["mivonews-compose"] if HAS_COMPOSE else [])
if HAS_COMPOSE:
    LAYOUT += ["bin/mivonews-compose", "share/man/man1/mivonews-compose.1.gz"]
EXIT_CODES = {"mivonews": ("0", "1", "2", "255"), "mivonews-setup": ("0", "2", "255"),
              "mivonews-compose": ("0", "1", "2")}

PAGE_LINE = "    Page (1) of (4)     MIVO-NEWS - the demo news pages"
MENU_BAR = "         [ Next ]    [ Prev ]    [ Exit ]"

_OPTION = re.compile(r"--[a-z][a-z-]*(?:=[^\s\[\],`]+)?")


def option_forms(text):
    """Every option written in text, one form per alternative value:
    --local=tty|none|PATH gives --local=tty, --local=none, --local=PATH."""
    forms = set()
    for written in _OPTION.findall(text):
        name, eq, values = written.partition("=")
        if eq:
            forms.update(name + eq + v for v in values.split("|"))
        else:
            forms.add(name)
    return forms


def option_names(text):
    """The options written in text, each once, in the order they first come."""
    names = []
    for written in _OPTION.findall(text):
        name = written.partition("=")[0]
        if name not in names:
            names.append(name)
    return names


def help_parts(text):
    """--help's text as its usage lines and {the forms an options list is for:
    its text}."""
    usage, lists, name = "", {}, None
    for line in text.split("\n"):
        heading = re.match(r"Options(?: of (.*))?:$", line)
        if heading:
            name = heading.group(1) or ""
            lists[name] = ""
        elif name is not None:
            lists[name] += line + "\n"
        else:
            usage += line + "\n"
    return usage, lists


def man_entries(section):
    """A rendered man page section's entries as [(the entry's head, its text)]."""
    entries = []
    for line in section.split("\n"):
        if re.match(r" {7}\S", line):
            entries.append((line.strip(), ""))
        elif entries:
            entries[-1] = (entries[-1][0], entries[-1][1] + line.strip() + " ")
    return entries


def man_sections(rendered):
    """A rendered man page as {SECTION NAME: its text}."""
    sections, name = {}, None
    for line in rendered.split("\n"):
        if re.match(r"[A-Z][A-Z ]+$", line):
            name = line
            sections[name] = ""
        elif name:
            sections[name] += line + "\n"
    return sections


def render_man(path):
    env = dict(os.environ, LC_ALL="C.UTF-8", MANWIDTH="80")
    env.pop("MANPAGER", None)
    env.pop("PAGER", None)
    return subprocess.run(["man", "--warnings", "--nh", "--nj", "-l", path], env=env,
                          capture_output=True, text=True, timeout=60)


def readme_section(readme, heading):
    start = readme.index("\n" + heading + "\n")
    end = readme.find("\n## ", start + 1)
    return readme[start:end if end > 0 else len(readme)]


def without_the_trees(command):
    """command, run where the build and source trees are empty directories (in
    a mount namespace of its own), when this user may make one."""
    hide = " && ".join("mount -t tmpfs tmpfs " + shlex.quote(d) for d in (BUILD_DIR, SOURCE_DIR))
    if subprocess.run(["unshare", "-m", "sh", "-c", hide], capture_output=True).returncode:
        return command
    return "unshare -m sh -c %s" % shlex.quote(hide + " && exec " + command)


class InstallTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dest = tempfile.mkdtemp(prefix="mivo_install_")
        done = subprocess.run(["cmake", "--install", BUILD_DIR, "--prefix", "/usr", "--strip"],
                              env=dict(os.environ, DESTDIR=cls.dest), capture_output=True,
                              text=True, timeout=120)
        if done.returncode:
            shutil.rmtree(cls.dest, True)
            raise AssertionError("cmake --install failed:\n" + done.stdout + done.stderr)
        cls.prefix = os.path.join(cls.dest, "usr")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.dest, True)

    def installed(self, path):
        return os.path.join(self.prefix, path)

    def test_layout(self):
        found = []
        for top, _, files in os.walk(self.dest):
            found += [os.path.relpath(os.path.join(top, f), self.prefix) for f in files]
        self.assertEqual(sorted(found), sorted(LAYOUT))
        for program in PROGRAMS:
            self.assertTrue(os.access(self.installed("bin/" + program), os.X_OK), program)

    @unittest.skipUnless(shutil.which("tmux"), "tmux is needed")
    def test_a_local_session_of_the_installed_door_on_the_installed_demo(self):
        demo = self.installed("share/mivonews/demo")
        path = self.installed("bin") + ":/usr/bin:/bin"
        tmux = tmux_pane.TmuxPane(cwd=demo, env=tmux_pane.shell_env(PATH=path))
        self.addCleanup(tmux.close)
        tmux.run(without_the_trees("mivonews '!' --speaker=none"), record_exit=True)
        tmux.wait_for(lambda rows: len(rows) >= 25 and rows[0].rstrip() == PAGE_LINE
                      and rows[22].rstrip() == MENU_BAR and rows[24].startswith("Local Sysop"),
                      "page 1 of the installed demo with its menu bar and status line")
        tmux.send("Right", "Right", "Enter")
        self.assertEqual(tmux.exit_code(timeout=60), 0)
        self.assertEqual(sorted(os.listdir(demo)), sorted(DEMO), "the door wrote no file")

    @unittest.skipUnless(shutil.which("man"), "man is needed")
    def test_man_pages_render_without_warnings(self):
        for page, name in ((program + ".1.gz", program) for program in PROGRAMS):
            with self.subTest(page=page):
                done = render_man(self.installed("share/man/man1/" + page))
                self.assertEqual(done.returncode, 0, done.stderr)
                self.assertEqual(done.stderr, "")
                sections = man_sections(done.stdout)
                self.assertRegex(sections.get("NAME", ""), r"^\s+%s - \S" % re.escape(name))
                for needed in ("SYNOPSIS", "DESCRIPTION", "OPTIONS", "FILES", "EXIT STATUS",
                               "SEE ALSO"):
                    self.assertIn(needed, sections)

    @unittest.skipUnless(shutil.which("man"), "man is needed")
    def test_man_pages_are_true_to_help_and_the_readme(self):
        with open(os.path.join(SOURCE_DIR, "README.md")) as f:
            readme = f.read()
        for program, heading in ((program, "## " + program) for program in PROGRAMS):
            with self.subTest(program=program):
                man = man_sections(render_man(
                    self.installed("share/man/man1/%s.1.gz" % program)).stdout)
                documented = option_forms(man["SYNOPSIS"] + man["OPTIONS"])
                shown = subprocess.run([self.installed("bin/" + program), "--help"],
                                       capture_output=True, text=True, timeout=20,
                                       stdin=subprocess.DEVNULL)
                self.assertEqual(shown.returncode, 0)
                self.assertEqual(option_forms(shown.stdout), documented)
                section = readme_section(readme, heading)
                # The README's usage block and its option table.
                listed = "\n".join(l for l in section.split("\n")
                                   if l.startswith("    " + program) or l.startswith("| `--"))
                self.assertEqual(option_forms(listed), documented)
                # The options in the table's order, each with the forms it is for.
                usage, lists = help_parts(shown.stdout)
                forms = option_names(usage)
                table = [n for text in lists.values() for n in option_names(text)]
                entries = [(head, text) for head, text in man_entries(man["OPTIONS"])
                           if option_names(head)[0] not in forms]
                self.assertEqual(option_names(" ".join(head for head, _ in entries)), table)
                # The README's table is of the session's options.
                rows = [l for l in section.split("\n") if l.startswith("| `--")]
                self.assertEqual(option_names("\n".join(rows)),
                                 [n for name, text in lists.items() if not name.startswith("--")
                                  for n in option_names(text)])
                for name, text in lists.items():
                    with_form = [head for head, meaning in entries
                                 if meaning.startswith("With %s" % name)]
                    if name.startswith("--"):
                        self.assertEqual(option_names(" ".join(with_form)), option_names(text))
                # Every file the README's tables name, and every exit code.
                for cell in re.findall(r"^\| ([^|]+) \|", section, re.M):
                    for name in re.findall(r"`([^`]+)`", cell):
                        if not name.startswith("--"):
                            self.assertIn(name, man["FILES"])
                for code in EXIT_CODES[program]:
                    self.assertRegex(man["EXIT STATUS"], r"(?m)^\s+%s$" % code)


if __name__ == "__main__":
    unittest.main()
