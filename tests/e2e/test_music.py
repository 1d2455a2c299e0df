"""ANSI music to the caller: the real door on a socketpair, its one page the
demo's tune page. A UTF-8 caller (an ordinary terminal unless told) is sent
no music string unless --music=pass gives it the tune as the sysop's side
played it; a CP437 caller (a BBS terminal) gets the string as the page has
it. The sysop's side plays the tune every time (its WAV holds sound), and
the page goes on after the tune."""
import os
import shutil
import struct
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import programs  # noqa: E402
from fixtures import E2ETestCase  # noqa: E402

PAGE = os.path.join(programs.DEMO_DIR, "MVO4.Ans")
# The page's string, and the piece the emulator plays of it (F dropped).
TUNE = b"\x1b[MF T180 L16 O4 C E G > C8 P16 < G C4\x0e"
PLAYED = b"\x1b[M T180 L16 O4 C E G > C8 P16 < G C4\x0e"
AFTER = b"That was the last news page."


def wav_samples(path):
    """The samples a complete WAV holds."""
    with open(path, "rb") as f:
        data = f.read()
    assert data[:4] + data[8:16] == b"RIFFWAVEfmt ", data[:16]
    size, = struct.unpack("<I", data[40:44])
    assert size == len(data) - 44, "data size"
    return size // 2


class MusicToTheCallerTest(E2ETestCase):
    def page_session(self, *options):
        """What the caller is sent up to the page line, once the door has
        ended (the caller hangs up), and the samples the sysop's side played."""
        d = self.door_dir(pages=())
        shutil.copy(PAGE, os.path.join(d, "MVO1.Ans"))
        wav = os.path.join(self.temp_dir(), "tune.wav")
        door = self.door(d, "--local=none", "--speaker=wav:" + wav, *options)
        seen = door.caller.read_until(b"Page (1) of (1)")
        door.hang_up()
        self.assertEqual(door.wait(), 1, door.stderr())
        return seen, wav_samples(wav)

    def test_the_tune_reaches_only_callers_whose_terminal_plays_it(self):
        cases = (("utf8 by default", ("--charset=utf8",), None),
                 ("utf8 told to pass", ("--charset=utf8", "--music=pass"), PLAYED),
                 ("utf8 on a BBS terminal", ("--charset=utf8", "--terminal=bbs"), TUNE),
                 ("cp437 by default", ("--charset=cp437",), TUNE),
                 ("cp437 told to drop", ("--charset=cp437", "--music=drop"), None),
                 ("cp437, AVATAR as ANSI", ("--charset=cp437", "--avatar=ansi"), None))
        for name, options, music in cases:
            with self.subTest(name):
                seen, samples = self.page_session(*options)
                self.assertIn(AFTER, seen[seen.index(b"\x1b[13;8H"):])
                if music is None:
                    self.assertNotIn(b"\x1b[M", seen)
                    self.assertNotIn(b"T180", seen)
                else:
                    self.assertEqual(seen.count(b"\x1b[M"), 1)
                    self.assertIn(music, seen)
                    self.assertLess(seen.index(music), seen.index(AFTER))
                self.assertGreater(samples, 0, "the sysop's side plays the tune")


if __name__ == "__main__":
    unittest.main()
