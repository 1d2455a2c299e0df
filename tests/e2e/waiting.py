"""Waiting for a state: a check is tried again and again until it holds.

A check holds when it neither raises AssertionError nor returns False, so
both predicates and functions made of assertions are checks. The wait is for the very state
that is then asserted: put everything the test asserts of that moment into
the check."""
import time

POLL_S = 0.05


def eventually(check, what, timeout=15.0, describe=None):
    """Calls check() until it holds and returns its value. On time-out raises
    AssertionError naming what was awaited, the last failed assertion, and
    describe() if given (e.g. the screen)."""
    deadline = time.monotonic() + timeout
    while True:
        last = None
        try:
            result = check()
            if result is not False:
                return result
        except AssertionError as e:
            last = e
        if time.monotonic() > deadline:
            message = "timed out waiting for %s" % what
            if last is not None:
                message += ": %s" % last
            if describe is not None:
                message += "\n" + describe()
            raise AssertionError(message)
        time.sleep(POLL_S)
