"""The test case every end-to-end test builds on: the temporary directories,
door directories, doors and tmux panes a test makes, all closed and removed
after it (the doors first)."""
import os
import shutil
import tempfile
import unittest

import door_dirs
from caller_model import KEY_BYTES
from door_process import Door, first_difference
from tmux_pane import TmuxPane


class E2ETestCase(unittest.TestCase):
    EXPECT_S = 10.0  # how long the door may take to send what is expected

    def temp_dir(self, prefix="mivo-"):
        d = tempfile.mkdtemp(prefix=prefix)
        self.addCleanup(shutil.rmtree, d, True)
        return d

    def door_dir(self, **layout):
        """A door directory made by door_dirs.fill_door_dir(**layout)."""
        return door_dirs.fill_door_dir(self.temp_dir("mivo-door-"), **layout)

    def demo_dir(self):
        return door_dirs.copy_demo(self.temp_dir("mivo-demo-"))

    def door(self, first, *options, **how):
        """A Door(first, *options, **how), killed after the test."""
        door = Door(first, *options, **how)
        self.addCleanup(door.close)
        return door

    def pane(self, **how):
        """A TmuxPane(**how), its server ended after the test."""
        pane = TmuxPane(**how)
        self.addCleanup(pane.close)
        return pane

    def read_file(self, *path):
        with open(os.path.join(*path), "rb") as f:
            return f.read()

    def expect(self, caller, expected, what):
        """Reads as many bytes as expected holds, and they must be those."""
        got = caller.read_exactly(len(expected), timeout=self.EXPECT_S)
        self.assertEqual(got, expected, what + ": " + first_difference(got, expected))

    def keys_bring(self, caller, model, keys):
        """Types each key once the door waits, and checks what each brings by
        the model (a caller_model.DoorModel)."""
        for i, name in enumerate(keys):
            caller.send(KEY_BYTES[name])
            self.expect(caller, model.key(name), "key %d (%s)" % (i, name))
