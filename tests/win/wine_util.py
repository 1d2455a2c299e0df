"""The Windows build under wine for the end-to-end tests: where its programs
are, host paths as the door under wine names them, stopping a process."""
import os

WINE = "/usr/lib/wine/wine64"
WIN_BUILD = os.environ.get("MIVO_WIN_BUILD_DIR", "")
POSIX_BUILD = os.environ.get("MIVO_POSIX_BUILD_DIR", "")
LAUNCHER = os.path.join(WIN_BUILD, "tests", "launcher.exe")
DOOR_EXE = os.path.join(WIN_BUILD, "src", "viewer", "mivonews.exe")
POSIX_DOOR = os.path.join(POSIX_BUILD, "src", "viewer", "mivonews")
HAVE_WINDOWS_DOOR = os.path.isfile(DOOR_EXE) and os.access(WINE, os.X_OK)
QUIET = ["--local=none", "--speaker=none"]
EXPECT_S = 30.0  # a program's first start under wine takes longer


def windows_path(path):
    """A host path as the door under wine names it: drive Z: is /."""
    return "Z:" + path.replace("/", "\\")


def stop(proc):
    if proc.poll() is None:
        proc.kill()
    proc.wait()
    for stream in (proc.stdout, proc.stderr):
        if stream:
            stream.close()
