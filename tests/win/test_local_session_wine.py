"""The Windows door's local session under wine, in wine's console at a tmux
terminal: the mirror of page 1 with its menu bar and status line, the sysop's
arrow keys and Enter reaching the door, the exit code; Ctrl-C read as a key
that ends the door with 255."""
import os
import shlex
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))
sys.path.insert(0, HERE)
from fixtures import E2ETestCase  # noqa: E402
from tmux_pane import have_tmux, line_with, shell_env  # noqa: E402
from wine_util import DOOR_EXE, EXPECT_S, HAVE_WINDOWS_DOOR, WINE  # noqa: E402

PAGE_1 = "    Page (1) of (4)     MIVO-NEWS - the demo news pages"
MENU_BAR = "         [ Next ]    [ Prev ]    [ Exit ]"


@unittest.skipUnless(HAVE_WINDOWS_DOOR and have_tmux() and os.environ.get("WINEPREFIX"),
                     "needs the Windows build, wine and tmux")
class LocalSessionUnderWineTest(E2ETestCase):
    def start(self):
        d = self.demo_dir()
        self.pane_ = self.pane(cwd=d, env=shell_env(WINEPREFIX=os.environ["WINEPREFIX"],
                                                     WINEDEBUG="-all"))
        self.pane_.run("%s %s ! --speaker=none" % (shlex.quote(WINE), shlex.quote(DOOR_EXE)),
                       record_exit=True)

        def first_screen(rows):
            self.assertEqual(rows[0].rstrip(), PAGE_1)
            self.assertEqual(rows[22].rstrip(), MENU_BAR)
            self.assertTrue(rows[24].startswith("Local Sysop"), rows[24])
            self.assertIn("Com Port 0", rows[24])

        self.pane_.wait_for(first_screen, "page 1, the menu bar and the status line", EXPECT_S)

    def test_the_sysops_keys_page_and_exit(self):
        self.start()
        self.pane_.send("Right", "Right", "Left", "Enter")  # Prev on page 1: page 1 again
        self.pane_.send("Left", "Enter")  # Next
        self.pane_.wait_for(lambda rows: rows[0].startswith("    Page (2) of (4)"), "page 2",
                            EXPECT_S)
        self.pane_.send("Right", "Right", "Enter")  # Exit
        self.assertEqual(self.pane_.exit_code(EXPECT_S), 0, "\n".join(self.pane_.capture()))
        line_with(self.pane_.capture(history=50), "Mivo-News v1.2\u00df2 by Mivo-Productions")

    def test_ctrl_c_is_a_key_that_ends_the_door(self):
        self.start()
        self.pane_.send("C-c")
        self.assertEqual(self.pane_.exit_code(EXPECT_S), 255, "\n".join(self.pane_.capture()))


if __name__ == "__main__":
    unittest.main()
