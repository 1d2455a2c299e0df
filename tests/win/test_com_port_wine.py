"""The Windows door under wine on a COM port: wine's COM port is one end of a
socat pty pair, the caller on the other. The whole session's bytes, raw (no
LF to CR LF, no telnet), as the caller model has them: the port named with
--link=serial:, and the port a BBS opened handed over in DOOR32.SYS."""
import os
import shutil
import subprocess
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))
sys.path.insert(0, HERE)
import caller_model as m  # noqa: E402
import test_door_session  # noqa: E402
from door_process import Caller  # noqa: E402
from fixtures import E2ETestCase  # noqa: E402
from waiting import eventually  # noqa: E402
from wine_util import (DOOR_EXE, EXPECT_S, HAVE_WINDOWS_DOOR, LAUNCHER, QUIET, WINE,  # noqa: E402
                       stop, windows_path)

PORT = "COM42"  # one this test alone uses in the prefix


@unittest.skipUnless(HAVE_WINDOWS_DOOR and shutil.which("socat") and os.environ.get("WINEPREFIX"),
                     "needs the Windows build, wine with its WINEPREFIX, and socat")
class ComPortUnderWineTest(E2ETestCase):
    EXPECT_S = EXPECT_S

    def setUp(self):
        tmp = self.temp_dir("mivo-com-")
        line, modem = os.path.join(tmp, "line"), os.path.join(tmp, "modem")
        socat = subprocess.Popen(["socat", "pty,raw,echo=0,link=" + line,
                                  "pty,raw,echo=0,link=" + modem],
                                 stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                 stderr=subprocess.DEVNULL)
        self.addCleanup(stop, socat)
        eventually(lambda: os.path.exists(line) and os.path.exists(modem), "socat's pty pair")
        # Wine finds COM n as the device its prefix's dosdevices/comn names.
        device = os.path.join(os.environ["WINEPREFIX"], "dosdevices", PORT.lower())
        if os.path.lexists(device):
            os.unlink(device)
        os.symlink(os.path.realpath(line), device)
        self.addCleanup(os.unlink, device)
        self.modem_fd = os.open(modem, os.O_RDWR | os.O_NOCTTY)
        self.addCleanup(os.close, self.modem_fd)

    def play(self, proc, d):
        self.addCleanup(stop, proc)
        caller = Caller(self.modem_fd)
        model = m.DoorModel(d, page_count=3)
        self.expect(caller, model.start(), "start-up")
        self.keys_bring(caller, model, test_door_session.DoorSessionTest.WALK)
        self.assertTrue(model.ended)
        return caller

    def test_a_whole_session_on_a_com_port(self):
        d = self.door_dir()
        proc = subprocess.Popen([WINE, DOOR_EXE, windows_path(d), "--link=serial:" + PORT] + QUIET,
                                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                stderr=subprocess.PIPE)
        self.play(proc, d)
        self.assertEqual(proc.wait(timeout=self.EXPECT_S), 0, proc.stderr.read())

    def test_a_com_port_handed_over_in_door32_sys(self):
        d = self.door_dir(config=False)
        node = self.temp_dir("mivo-node-")
        proc = subprocess.Popen([WINE, LAUNCHER, "--com=" + PORT, windows_path(node), DOOR_EXE,
                                 windows_path(d)] + QUIET, stdin=subprocess.DEVNULL,
                                stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        caller = self.play(proc, d)
        self.assertEqual(caller.read_exactly(4, self.EXPECT_S), b"\x1b[0m", "plain colours last")
        self.assertEqual(proc.wait(timeout=self.EXPECT_S), 0, proc.stderr.read())


if __name__ == "__main__":
    unittest.main()
