"""Windows setup under wine, in wine's console at a tmux terminal: the form,
and both files written with CR LF, an old local file in another letter case
deleted through the real cmd.exe's Del first."""
import os
import shlex
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))
sys.path.insert(0, HERE)
from fixtures import E2ETestCase  # noqa: E402
from setup_screen import TITLE  # noqa: E402
from tmux_pane import shell_env  # noqa: E402
from wine_util import EXPECT_S, HAVE_WINDOWS_DOOR, WIN_BUILD, WINE  # noqa: E402

SETUP_EXE = os.path.join(WIN_BUILD, "src", "setup", "mivonews-setup.exe")
DEFAULT_CFG = b"C:\\BBS\\DORINFO1.DEF\r\nC:\\MIVO\\MIVONEWS\r\n"
DEFAULT_LCL = b"C:\\MIVO\\MIVONEWS\\MIVONEWS.LCL\r\nC:\\MIVO\\MIVONEWS\r\n"


@unittest.skipUnless(HAVE_WINDOWS_DOOR and os.path.isfile(SETUP_EXE) and
                     os.environ.get("WINEPREFIX"), "needs the Windows build and wine")
class SetupUnderWineTest(E2ETestCase):
    def test_both_files_through_the_real_cmd_exe(self):
        d = self.temp_dir("mivo-setup-")
        with open(os.path.join(d, "mivonews.lcl"), "wb") as f:
            f.write(b"an old local file\r\n")
        env = shell_env(WINEPREFIX=os.environ["WINEPREFIX"], WINEDEBUG="-all")
        env.pop("COMSPEC", None)  # wine's own: C:\windows\system32\cmd.exe
        pane = self.pane(cwd=d, env=env)
        pane.run(shlex.quote(WINE) + " " + shlex.quote(SETUP_EXE), record_exit=True)
        pane.wait_for_text(TITLE, EXPECT_S)
        pane.send("Enter")
        pane.wait_for_text("C:\\MIVO\\MIVONEWS", EXPECT_S)
        pane.send("Enter")
        self.assertEqual(pane.exit_code(EXPECT_S), 0, "\n".join(pane.capture()))
        self.assertEqual(sorted(os.listdir(d)), ["MIVONEWS.CFG", "MIVONEWS.LCL"])
        for name, expected in (("MIVONEWS.CFG", DEFAULT_CFG), ("MIVONEWS.LCL", DEFAULT_LCL)):
            with open(os.path.join(d, name), "rb") as f:
                self.assertEqual(f.read(), expected, name)


if __name__ == "__main__":
    unittest.main()
