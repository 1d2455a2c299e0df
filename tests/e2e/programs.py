"""The programs under test and where they are: the build and source trees
(set by ctest; by hand, ../../build beside this folder)."""
import os

_HERE = os.path.dirname(os.path.abspath(__file__))
BUILD_DIR = os.environ.get("MIVO_BUILD_DIR", os.path.join(_HERE, "..", "..", "build"))
SOURCE_DIR = os.environ.get("MIVO_SOURCE_DIR", os.path.join(_HERE, "..", ".."))

MIVONEWS = os.path.join(BUILD_DIR, "src", "viewer", "mivonews")
SETUP = os.path.join(BUILD_DIR, "src", "setup", "mivonews-setup")
COMPOSE = os.path.join(BUILD_DIR, "src", "compose", "mivonews-compose")
CONSOLE_PROBE = os.path.join(BUILD_DIR, "tests", "console_probe")
BARE_SESSION = os.path.join(BUILD_DIR, "tests", "bare_session")
VTERM_CELLS = os.path.join(BUILD_DIR, "tests", "vterm_cells")
DEMO_DIR = os.path.join(SOURCE_DIR, "demo")
