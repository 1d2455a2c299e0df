"""setup at a tmux terminal: its screen's glyphs as the mirror shows them,
its title, and setup started in a pane."""
import shlex

import programs

# CP437 glyphs as the mirror shows them.
FILL = "\u2592"      # 177
BLOCK = "\u2588"     # 219
H_EDGE = "\u2550"    # 205
V_EDGE = "\u2551"    # 186
TOP_LEFT = "\u2554"  # 201
TOP_RIGHT = "\u2557"  # 187
BOTTOM_LEFT = "\u255a"  # 200
BOTTOM_RIGHT = "\u255d"  # 188
GAMMA = "\u0393"     # 226

TITLE = "Mivo-News v1.2" + GAMMA + "2"


def start_setup(pane, wrapper="", timeout=15.0):
    """Runs setup in the pane's shell (after wrapper, a command line prefix),
    its exit code recorded, and waits for its form; returns the screen."""
    pane.run(wrapper + shlex.quote(programs.SETUP), record_exit=True)
    return pane.wait_for_text(TITLE, timeout)
