"""Interrupts: Ctrl-C, SIGTERM and SIGHUP end a publish with the status a
shell gives a process that such a signal ended (130, 143, 129), and leave
the release folder serving the old state or the new one, whole. Until the
folder is changed over, the publish undoes what it has added; while it is
changed over, a signal waits until that is done (see folder.py)."""

from __future__ import annotations

import contextlib
import signal

SIGNALS = (signal.SIGINT, signal.SIGTERM, signal.SIGHUP)


class Interrupted(Exception):
    """A signal asked the publish to end."""

    def __init__(self, number):
        super().__init__(signal.Signals(number).name)
        self.number = number

    @property
    def status(self):
        return 128 + self.number


state = {"deferred": False, "pending": None}


def _arrived(number, frame):
    if state["deferred"]:
        state["pending"] = state["pending"] or number
    else:
        raise Interrupted(number)


def install():
    for number in SIGNALS:
        signal.signal(number, _arrived)


def pending():
    """The signal that arrived while deferred, or None."""
    return state["pending"]


@contextlib.contextmanager
def deferred():
    """Holds every signal that arrives until the block ends, then raises it;
    the block asks pending() where it can still stop."""
    state["deferred"], state["pending"] = True, None
    try:
        yield
    finally:
        state["deferred"] = False
    if state["pending"]:
        raise Interrupted(state["pending"])
