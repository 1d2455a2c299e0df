"""The Windows release zip as cpack makes it: its layout, text files with CR
LF line ends, programs that need no DLL beyond Windows' own, and a door from
the zip that runs (under wine)."""
import os
import re
import subprocess
import sys
import tempfile
import unittest
import zipfile

WINE = "/usr/lib/wine/wine64"
WIN_BUILD = os.environ.get("MIVO_WIN_BUILD_DIR", "")
SOURCE = os.environ.get("MIVO_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", ".."))
CONFIG = os.path.join(WIN_BUILD, "CPackConfig.cmake")
TOP = "mivonews-%s-win64/"
# What a bare Windows has: the runtime is linked in. The pictures' encoder
# (WIC) comes through COM (ole32): windowscodecs.dll is never imported.
SYSTEM_DLLS = {"kernel32.dll", "msvcrt.dll", "ws2_32.dll", "winmm.dll", "user32.dll",
               "advapi32.dll", "shell32.dll", "ole32.dll"}


@unittest.skipUnless(os.path.isfile(CONFIG), "the Windows build (MIVO_WIN_BUILD_DIR) is not there")
class ReleaseZipTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory(prefix="mivo-zip-")
        subprocess.run(["cpack", "--config", CONFIG, "-B", cls.tmp.name], check=True,
                       stdout=subprocess.DEVNULL)
        (name,) = [n for n in os.listdir(cls.tmp.name) if n.endswith(".zip")]
        cls.version = re.match(r"mivonews-(.+)-win64\.zip$", name).group(1)
        cls.zip = zipfile.ZipFile(os.path.join(cls.tmp.name, name))

    @classmethod
    def tearDownClass(cls):
        cls.zip.close()
        cls.tmp.cleanup()

    def test_the_layout(self):
        top = TOP % self.version
        demo = sorted(n for n in os.listdir(os.path.join(SOURCE, "demo")) if not n.endswith(".py"))
        expected = {top + n for n in ["mivonews.exe", "mivonews-setup.exe", "README.txt",
                                      "COPYRIGHT.txt", "demo/"]}
        expected |= {top + "demo/" + n for n in demo}
        self.assertEqual(set(self.zip.namelist()), expected)
        with open(os.path.join(SOURCE, "CMakeLists.txt")) as f:
            self.assertRegex(f.read(), r"project\(MivoNews VERSION %s " % re.escape(self.version))

    def test_text_files_have_cr_lf_line_ends(self):
        top = TOP % self.version
        for name, source in (("README.txt", "README.md"),
                             ("COPYRIGHT.txt", "packaging/debian/copyright")):
            with self.subTest(name=name):
                text = self.zip.read(top + name)
                self.assertNotRegex(text, rb"(?<!\r)\n", "a bare LF")
                with open(os.path.join(SOURCE, source), "rb") as f:
                    self.assertEqual(text.replace(b"\r\n", b"\n"), f.read())

    def test_the_programs_need_only_windows_own_dlls_and_run(self):
        top = TOP % self.version
        with tempfile.TemporaryDirectory(prefix="mivo-unzip-") as out:
            self.zip.extractall(out)
            for program in ("mivonews.exe", "mivonews-setup.exe"):
                dump = subprocess.run(["x86_64-w64-mingw32-objdump", "-p",
                                       os.path.join(out, top + program)],
                                      capture_output=True, text=True, check=True).stdout
                dlls = {d.lower() for d in re.findall(r"DLL Name: (\S+)", dump)}
                self.assertTrue(dlls and dlls <= SYSTEM_DLLS, "%s: %s" % (program, dlls))
            if not os.access(WINE, os.X_OK):
                self.skipTest("no wine to run the door")
            version = subprocess.run([WINE, os.path.join(out, top + "mivonews.exe"), "--version"],
                                     capture_output=True, timeout=60)
            self.assertEqual(version.returncode, 0, version.stderr)
            self.assertEqual(version.stdout, b"mivonews (Mivo-News v1.2\xc3\x9f2)\n")


if __name__ == "__main__":
    unittest.main()
