"""scripts/packages.sh on a dpkg database of its own (DPKG_ADMINDIR): which
packages it takes for missing and which for unpacked but unfinished, and the
exact command it prints without root."""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from programs import SOURCE_DIR  # noqa: E402

# (package, dpkg's Status, missing, unfinished)
STATES = [
    ("p-installed", "install ok installed", False, False),
    ("p-unpacked", "install ok unpacked", False, True),
    ("p-half-configured", "install ok half-configured", False, True),
    ("p-half-installed", "install reinstreq half-installed", False, True),
    ("p-triggers", "install ok triggers-pending\nTriggers-Pending: mivo-case", False, False),
    ("p-removed", "deinstall ok config-files", True, False),
    ("p-purged", "purge ok not-installed", True, False),
    ("p-unknown", None, True, False),
]


def as_nobody():
    """The command prefix that runs as a user without root."""
    if os.geteuid() != 0:
        return []
    return ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"]


@unittest.skipUnless(shutil.which("dpkg-query"), "dpkg-query is needed")
class PackagesScriptTest(unittest.TestCase):
    def setUp(self):
        self.admin = tempfile.mkdtemp(prefix="mivo_dpkg_")
        os.chmod(self.admin, 0o755)
        self.addCleanup(shutil.rmtree, self.admin, True)
        with open(os.path.join(self.admin, "status"), "w") as f:
            for name, status, _, _ in STATES:
                if status:
                    f.write("Package: %s\nStatus: %s\nVersion: 1\nArchitecture: all\n"
                            "Maintainer: nobody\nDescription: a case\n\n" % (name, status))
        os.chmod(os.path.join(self.admin, "status"), 0o644)

    def sh(self, script, *packages, user=()):
        return subprocess.run(
            list(user) + ["sh", "-c", ". scripts/packages.sh && " + script, "sh"] + list(packages),
            cwd=SOURCE_DIR, capture_output=True, text=True,
            env=dict(os.environ, DPKG_ADMINDIR=self.admin))

    def test_each_dpkg_state_is_missing_unfinished_or_there(self):
        names = [s[0] for s in STATES]
        missing = self.sh('missing_of "$@"', *names)
        unfinished = self.sh('unfinished_of "$@"', *names)
        self.assertEqual((missing.returncode, unfinished.returncode), (0, 0))
        self.assertEqual(missing.stdout.split(), [s[0] for s in STATES if s[2]])
        self.assertEqual(unfinished.stdout.split(), [s[0] for s in STATES if s[3]])

    @unittest.skipUnless(os.geteuid() != 0 or shutil.which("setpriv"), "setpriv is needed")
    def test_without_root_it_prints_the_exact_command_and_installs_nothing(self):
        cases = [
            (["p-installed", "p-triggers"], 0, []),
            (["p-installed", "p-removed", "p-unpacked"], 1,
             ["Missing packages (for the case): p-removed",
              "Installed but not yet configured (an install is going on or was cut short):"
              " p-unpacked",
              "Run: sudo apt-get update && sudo apt-get install -y --no-install-recommends"
              " p-removed p-unpacked"]),
            (["p-half-configured"], 1,
             ["Installed but not yet configured (an install is going on or was cut short):"
              " p-half-configured",
              "Run: sudo apt-get install -y --no-install-recommends p-half-configured"]),
        ]
        for packages, code, lines in cases:
            with self.subTest(packages=packages):
                done = self.sh('install_packages "for the case" --no-install-recommends -- "$@"',
                               *packages, user=as_nobody())
                self.assertEqual((done.returncode, done.stdout), (code, ""), done.stderr)
                self.assertEqual(done.stderr.splitlines(), lines)


if __name__ == "__main__":
    unittest.main()
