"""The Debian package made by cpack: its layout, dependencies computed from
what the programs link (and recommended for what they load with dlopen),
stripped programs that run, and lintian with no error."""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from test_install import BUILD_DIR, LAYOUT, PROGRAMS as PROGRAM_NAMES  # noqa: E402

PROGRAMS = ["usr/bin/" + name for name in PROGRAM_NAMES]
_LIBRARY = re.compile(rb"lib[A-Za-z0-9_+-]+\.so\.[0-9]+")


def run(*args, **kw):
    return subprocess.run(list(args), capture_output=True, text=True, timeout=300, **kw)


def package_of(library):
    """The installed Debian package that holds the library at path library
    (with or without /usr in front: merged /usr keeps both names)."""
    alias = library[4:] if library.startswith("/usr/") else "/usr" + library
    for path in (library, alias, os.path.realpath(library)):
        found = run("dpkg", "-S", path)
        if found.returncode == 0:
            return found.stdout.split(":")[0]
    raise AssertionError("no package holds " + library)


def libraries_used(program):
    """{soname: path} of the shared libraries the program links, as resolved here."""
    listed = run("ldd", program).stdout
    found = dict(re.findall(r"^\s*(\S+) => (/\S+)", listed, re.M))
    # The dynamic loader is listed by its path alone.
    found.update((os.path.basename(path), path)
                 for path in re.findall(r"^\s*(/\S+) \(0x", listed, re.M))
    return found


def installed_library(soname, directories):
    """Where the dynamic loader finds soname, preferring the given directories
    (those of the program's own libraries, so of its architecture)."""
    paths = re.findall(r"^\s*%s \(.*\) => (\S+)" % re.escape(soname),
                       run("/sbin/ldconfig", "-p").stdout, re.M)
    if not paths:
        raise AssertionError(soname + " is named in a program but not installed")
    return next((p for p in paths if os.path.dirname(p) in directories), paths[0])


def relations(field):
    """Package names of a Depends or Recommends field."""
    return {re.match(r"\s*([a-z0-9][a-z0-9+.-]*)", part).group(1)
            for part in field.split(",") if part.strip()}


@unittest.skipUnless(shutil.which("dpkg-deb") and shutil.which("dpkg-shlibdeps"),
                     "dpkg-deb and dpkg-shlibdeps (dpkg-dev) are needed")
class PackageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.mkdtemp(prefix="mivo_deb_")
        made = run("cpack", "-G", "DEB", "--config",
                   os.path.join(BUILD_DIR, "CPackConfig.cmake"), "-B", cls.dir)
        debs = [n for n in os.listdir(cls.dir) if n.endswith(".deb")]
        if made.returncode or len(debs) != 1:
            shutil.rmtree(cls.dir, True)
            raise AssertionError("cpack failed:\n" + made.stdout + made.stderr)
        cls.deb = os.path.join(cls.dir, debs[0])
        cls.root = os.path.join(cls.dir, "root")
        subprocess.run(["dpkg-deb", "-x", cls.deb, cls.root], check=True)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.dir, True)

    def field(self, name):
        return run("dpkg-deb", "-f", self.deb, name).stdout.strip()

    def test_layout(self):
        listing = run("dpkg-deb", "-c", self.deb).stdout.splitlines()
        files = sorted(line.split()[-1][len("./usr/"):] for line in listing
                       if line.startswith("-"))
        self.assertEqual(files, sorted(LAYOUT))
        for line in listing:
            self.assertIn(" root/root ", line, "owned by root")
            mode = line.split()[0]
            self.assertIn(mode, ("drwxr-xr-x", "-rwxr-xr-x" if "/bin/" in line else "-rw-r--r--"),
                          line)
        self.assertEqual(os.path.basename(self.deb), "mivonews_%s_%s.deb"
                         % (self.field("Version"), self.field("Architecture")))

    def test_dependencies_follow_what_the_programs_link_and_load(self):
        depends = relations(self.field("Depends"))
        recommends = relations(self.field("Recommends"))
        for program in PROGRAMS:
            path = os.path.join(self.root, program)
            needed = set(re.findall(r"\(NEEDED\)\s+Shared library: \[([^\]]+)\]",
                                    run("readelf", "-d", path).stdout))
            self.assertTrue(needed, program)
            resolved = libraries_used(path)
            for soname in needed:
                self.assertIn(package_of(resolved[soname]), depends,
                              "%s links %s" % (program, soname))
            # A library named in the program but not linked is loaded with dlopen.
            with open(path, "rb") as f:
                named = {m.decode() for m in _LIBRARY.findall(f.read())}
            # A soname with more numbers (libcmark.so.0.30.2) reads as its first.
            named = {n for n in named if not any(s.startswith(n + ".") for s in needed)}
            for soname in named - needed:
                where = installed_library(soname, {os.path.dirname(p) for p in resolved.values()})
                # Recommended, unless another program links it (compose, libpng).
                self.assertIn(package_of(where), recommends | depends,
                              "%s loads %s" % (program, soname))
        self.assertFalse(depends & recommends)

    def test_description_has_a_synopsis_of_its_own(self):
        lines = self.field("Description").split("\n")
        self.assertGreater(len(lines), 2)
        self.assertNotIn(lines[0].strip(), lines[1])

    def test_programs_are_stripped_and_run(self):
        for program in PROGRAMS:
            path = os.path.join(self.root, program)
            self.assertNotIn(".symtab", run("readelf", "-S", path).stdout, program)
            self.assertEqual(run(path, "--help", stdin=subprocess.DEVNULL).returncode, 0, program)
        shown = run(os.path.join(self.root, PROGRAMS[0]), "--version")
        self.assertIn(self.field("Version").split("-")[0], shown.stdout)

    @unittest.skipUnless(shutil.which("lintian"), "lintian is needed")
    def test_lintian_reports_no_error(self):
        checked = run("lintian", "--allow-root", self.deb)
        errors = [l for l in checked.stdout.splitlines() if l.startswith("E:")]
        self.assertEqual(errors, [], checked.stdout)
        self.assertEqual(checked.returncode, 0, checked.stdout + checked.stderr)


if __name__ == "__main__":
    unittest.main()
